// The tokens the security library has handed out and the account submission's
// contract: a token is released once, an account is UTF-8 of 1 to 512 bytes
// submitted at most once while a token is held. Shared by the stand-in and its
// scripted test variant; one instance per process, any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvo::platform::bastide {

// What bdsdk_submit_account answers for a broken contract.
enum SubmitContract : int32_t {
  SUBMIT_OK = 0,
  SUBMIT_NULL_ACCOUNT = -101,
  SUBMIT_BAD_LENGTH = -102,
  SUBMIT_NOT_UTF8 = -103,
  SUBMIT_WITHOUT_TOKEN = -104,
  SUBMIT_TWICE = -105,
};

// A copy of `text` owned by the ledger until released.
const char* handOutToken(std::string_view text);

// False for a token the ledger does not hold (never handed out, or released).
// The bytes are overwritten before they are freed, so a use after release
// cannot read the token.
bool releaseToken(const char* token);

// Checks a submission and, when it keeps the contract, records it.
SubmitContract checkSubmission(const char* account);

// Forgets every token held and the submission, for the scripted variant's
// tests, which play many runs in one process.
void resetLedger();

}  // namespace korvo::platform::bastide
