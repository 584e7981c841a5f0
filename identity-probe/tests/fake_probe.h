// Test-only: a probe that answers from tables and records every query in
// order, for the detector tests. Thread-safe, as detector threads share it.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "identity-probe/probe.h"

namespace korvo::hostsense::testing {

struct ProbeAnswers {
  // Keyed by the command line, "sysctl -n hw.model" or "mount".
  std::map<std::string, std::string> outputs = {};
  std::set<std::string> running = {};
  std::set<std::string> paths = {};
};

class FakeProbe : public Probe {
 public:
  explicit FakeProbe(ProbeAnswers given = {}) : answers(std::move(given)) {}

  ProbeAnswers answers;

  std::optional<std::string> run_command(std::string_view program,
                                         const std::vector<std::string>& arguments) const override {
    std::string line(program);
    for (const std::string& argument : arguments) line += " " + argument;
    record(line);
    const auto output = answers.outputs.find(line);
    if (output == answers.outputs.end()) return std::nullopt;
    return output->second;
  }
  bool process_running(std::string_view name) const override {
    record("pgrep -f " + std::string(name));
    return answers.running.count(std::string(name)) != 0;
  }
  bool path_exists(const std::string& path) const override {
    record("stat " + path);
    return answers.paths.count(path) != 0;
  }

  std::vector<std::string> queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  void record(std::string query) const {
    std::lock_guard lock(mutex_);
    queries_.push_back(std::move(query));
  }

  mutable std::mutex mutex_;
  mutable std::vector<std::string> queries_;
};

}  // namespace korvo::hostsense::testing
