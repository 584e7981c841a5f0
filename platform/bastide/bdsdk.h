/* The entry points of the closed security library linked into hostsense: a
 * machine token after an asynchronous initialisation, and an account handed
 * over while a token is held. Callers use them from one thread; the init
 * callback may come from any thread, also from inside bdsdk_init. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*bdsdk_init_callback)(void* context, int32_t code);

/* Starts initialising; `callback` is then called, code 0 meaning initialised.
 * The result is not used by callers. */
int32_t bdsdk_init(int32_t arg, bdsdk_init_callback callback);

/* A NUL-terminated token owned by the library until released, or NULL. */
const char* bdsdk_get_token(int32_t arg);

/* NUL-terminated UTF-8 of 1 to 512 bytes, at most once while a token is held;
 * 0 on success. */
int32_t bdsdk_submit_account(const char* account);

/* Once for every token bdsdk_get_token gave. */
void bdsdk_release_token(const char* token);

#ifdef __cplusplus
}
#endif
