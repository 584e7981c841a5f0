/*
 * Keeps every handed-out token as a heap copy keyed by the address the caller gets, so a release
 * is matched by pointer, not by text. checkSubmission reads the same map under the same mutex. The
 * submitted flag outlives every token and is cleared only by resetLedger.
 */
#include "platform/bastide/token_ledger.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "common/utf8.h"

namespace korvo::platform::bastide {
namespace {

constexpr std::size_t kMaxAccountBytes = 512;

struct Ledger {
  std::mutex mutex;
  std::map<const char*, std::unique_ptr<char[]>> held;
  bool submitted = false;
};

// Never destroyed: a library thread may still use it while the process ends.
Ledger& ledger() {
  static Ledger* const instance = new Ledger;
  return *instance;
}

}  // namespace

const char* handOutToken(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  // Taken before the move; moving the unique_ptr leaves its buffer in place, so the key stays
  // valid.
  const char* address = copy.get();
  Ledger& state = ledger();
  std::lock_guard lock(state.mutex);
  state.held.emplace(address, std::move(copy));
  return address;
}

bool releaseToken(const char* token) {
  Ledger& state = ledger();
  std::lock_guard lock(state.mutex);
  const auto held = state.held.find(token);
  if (held == state.held.end()) return false;
  std::memset(held->second.get(), 'X', std::strlen(held->second.get()));
  state.held.erase(held);
  return true;
}

SubmitContract checkSubmission(const char* account) {
  if (!account) return SUBMIT_NULL_ACCOUNT;
  // strnlen stops at 513, enough to tell an over-long account without scanning it all: 600 bytes
  // count as 513 and fail.
  const std::size_t length = ::strnlen(account, kMaxAccountBytes + 1);
  if (length == 0 || length > kMaxAccountBytes) return SUBMIT_BAD_LENGTH;
  if (!is_valid_utf8({account, length})) return SUBMIT_NOT_UTF8;
  Ledger& state = ledger();
  std::lock_guard lock(state.mutex);
  bool token_held = false;
  // An empty held token does not count as a token.
  for (const auto& [address, bytes] : state.held) token_held = token_held || *address != '\0';
  if (!token_held) return SUBMIT_WITHOUT_TOKEN;
  if (state.submitted) return SUBMIT_TWICE;
  state.submitted = true;
  return SUBMIT_OK;
}

void resetLedger() {
  Ledger& state = ledger();
  std::lock_guard lock(state.mutex);
  state.held.clear();
  state.submitted = false;
}

}  // namespace korvo::platform::bastide
