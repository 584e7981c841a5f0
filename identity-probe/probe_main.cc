/*
 * Runs one hostsense pass in a fixed order: Keychain prompts off, UTF-8 arguments, the optional
 * account line, the library's init and its callback, then the token and account submission under
 * the init wait, the detectors, the derived codes and the report line. Each failure returns at
 * once, with status 1 through error or 101 through abnormal_end, after one line on the error
 * descriptor. Every descriptor, library call and detector comes from ProbeEnvironment, so tests
 * can supply pipes and their own versions.
 */
#include "identity-probe/probe_main.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "common/utf8.h"
#include "identity-probe/account_line.h"
#include "identity-probe/code_derivation.h"
#include "identity-probe/command_line.h"
#include "identity-probe/init_handshake.h"
#include "identity-probe/machine_report.h"
#include "identity-probe/vm_type.h"

namespace korvo::hostsense {
namespace {

// 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
  // A short write resumes at the first unwritten byte, and EINTR retries the same call.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// Messages name no token and no account text.
int fail(const ProbeEnvironment& environment, int status, const std::string& message) {
  // The message's own write result is ignored, so the status is returned whether or not the line
  // got out.
  write_all(environment.error, message + "\n");
  return status;
}

int error(const ProbeEnvironment& environment, const std::string& message) {
  return fail(environment, EXIT_FAILURE_STATUS, message);
}

int abnormal_end(const ProbeEnvironment& environment, const std::string& diagnostic) {
  return fail(environment, EXIT_ABNORMAL_STATUS, "hostsense: " + diagnostic);
}

enum class AccountState { NOT_REQUESTED, VALID, INVALID };

}  // namespace

int probe_main(std::span<const std::string_view> arguments, const ProbeEnvironment& environment) {
  if (const int32_t status = environment.disable_keychain_interaction(); status != 0) {
    return error(environment,
                 "failed to disable macOS Keychain user interaction: OSStatus " + std::to_string(status));
  }
  // Checked before the command line is parsed, so a bad argument ends with 101, not 1, and
  // read_command_line only runs on UTF-8 text.
  if (const std::optional<std::size_t> bad = first_non_utf8_argument(arguments)) {
    return abnormal_end(environment, "argument " + std::to_string(*bad) + " is not valid UTF-8");
  }
  const CommandLine command_line = read_command_line(arguments);

  AccountState account_state = AccountState::NOT_REQUESTED;
  std::string account;
  if (command_line.account_stdin) {
    const std::optional<std::string> line = read_account_line(environment.input);
    // A line that could not be read and a line account_from_line rejects both become INVALID; the
    // run goes on and reports INVALID_INPUT instead of failing.
    std::optional<std::string> checked = line ? account_from_line(*line) : std::nullopt;
    account_state = checked ? AccountState::VALID : AccountState::INVALID;
    if (checked) account = std::move(*checked);
  }

  MachineReport report;
  // Reset before init is called, so a callback the library makes during init lands in a fresh
  // state.
  reset_init_state();
  environment.library.init(command_line.sdk_arg, init_callback);
  {
    InitWait wait = wait_for_init(environment.init_wait);
    if (!wait.done) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(environment.init_wait);
      return error(environment,
                   "bdsdk init callback timed out after " + std::to_string(seconds.count()) + "s");
    }
    if (const int32_t code = init_code(); code != 0) {
      return error(environment, "bdsdk init callback reported error code " + std::to_string(code));
    }
    const char* token = environment.library.get_token(command_line.sdk_arg);
    if (!token) return error(environment, "bdsdk returned null token");
    report.machine_token = repair_utf8(token);
    // The token is judged empty after repair, and, unlike the null case, there is a token to
    // release before returning.
    if (report.machine_token.empty()) {
      environment.library.release_token(token);
      return error(environment, "bdsdk returned empty token");
    }
    if (account_state == AccountState::VALID) {
      const int32_t result = environment.library.submit_account(account.c_str());
      // Any nonzero result counts as FAILED and is kept as the return code; for example, -3 gives
      // FAILED with code -3.
      report.account_outcome = result == 0 ? AccountOutcome::SUCCESS : AccountOutcome::FAILED;
      report.account_return_code = result;
    }
    environment.library.release_token(token);
  }  // INIT_DONE's lock is released here, after the token
  // Set outside the library block, so an invalid line never reaches submit_account but still shows
  // in the report.
  if (account_state == AccountState::INVALID) report.account_outcome = AccountOutcome::INVALID_INPUT;

  const std::optional<std::vector<Indicator>> indicators = environment.collect_indicators();
  if (!indicators) return abnormal_end(environment, "a detector thread could not be started");
  const VmVerdict verdict = evaluate_indicators(*indicators);
  report.vm_info = {verdict.is_vm, std::string(brand_of(verdict.vm_type)), percentage_of(verdict),
                    verdict.vm_type};
  MachineCodes codes =
      derive_machine_codes(report.machine_token, report.vm_info.vm_type_code, report.vm_info.percentage);
  report.machine_type = std::move(codes.machine_type);
  report.machine_code = std::move(codes.machine_code);

  // Written straight to the descriptor: once the line is out nothing is left
  // buffered, so a closed reader shows as this write failing.
  if (const int failure = write_all(environment.output, report_json(report) + "\n"); failure != 0) {
    return abnormal_end(environment,
                        std::string("writing the report to standard output failed: ") + std::strerror(failure));
  }
  // The pause comes after the line is written, so the reader already has the report while the
  // process waits; only a SUCCESS submission pauses.
  if (report.account_outcome == AccountOutcome::SUCCESS) {
    environment.pause(SUCCESS_PAUSE);
  }
  return 0;
}

}  // namespace korvo::hostsense
