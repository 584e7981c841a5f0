// The host and the computer-use provider on this process's main loop, on the
// real clock, with stand-in apps started as child processes: the fixture of
// the tests that run the provider against the app. Tests only; the test's
// thread.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "extensions/computerControl/native/macos/korvo_computer_use_presentation_provider.h"
#include "extensions/computerControl/native/macos/platform_computer_use_rendezvous.h"
#include "platform/runloop/run_loop.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"
#include "platform/window_server/testing/window_server_testing.h"
#include "tools/computer-use-app/tests/app_process.h"

namespace korvo::computer_use_app::testing {

class ComputerUseAppTest : public ::testing::Test {
 protected:
  using RunLoop = platform::RunLoop;

  ComputerUseAppTest() {
    ::signal(SIGPIPE, SIG_IGN);
    RunLoop::main().claimCurrentThread();
  }
  ~ComputerUseAppTest() override {
    provider->stopProvider();
    host->stopHost();
    platform::testing::resetWindowServer();
  }

  // Started, and taking events.
  AppProcess& launch(const std::vector<std::string>& arguments = {}) {
    auto& app = *apps.emplace_back(std::make_unique<AppProcess>(arguments));
    EXPECT_TRUE(runUntil([&] { return app.sawStarting("ready "); })) << "the app did not start";
    return app;
  }

  // Runs the main loop until `done` or `limit`; answers `done`.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto tick =
        RunLoop::main().addTimer(std::chrono::milliseconds(20), true, platform::RunLoopMode::kDefault, [] {});
    RunLoop::main().runInMode(platform::RunLoopMode::kDefault, [&] {
      for (const auto& app : apps) app->readAvailable();
      return done() || std::chrono::steady_clock::now() >= deadline;
    });
    RunLoop::main().cancelTimer(tick);
    return done();
  }

  // The app connected and told the largest display size.
  AppProcess& connectedApp(const std::vector<std::string>& arguments = {}) {
    auto& app = launch(arguments);
    provider->startProvider();
    EXPECT_TRUE(runUntil([&] { return app.saw("max-display-size 360"); }));
    return app;
  }

  std::string state() const { return provider->status().state; }

  // First: the app and the provider find each other in these folders.
  platform::testing::IsolatedUserDirs dirs;
  std::shared_ptr<pipdeck::KorvoRemoteHostedPIPHost> host = pipdeck::KorvoRemoteHostedPIPHost::create();
  std::shared_ptr<computer_control::KorvoComputerUsePresentationProvider> provider =
      computer_control::KorvoComputerUsePresentationProvider::initWithSink(
          host, std::make_shared<computer_control::PlatformComputerUseRendezvous>());
  std::vector<std::unique_ptr<AppProcess>> apps;
};

}  // namespace korvo::computer_use_app::testing
