// Process controls: this process at its limits, for suites that show what an
// addon does when the system has no descriptor or no thread left for it.
// Script thread only.
#include <memory>

#include "addon-support/js_value.h"
#include "common/testing/few_descriptors.h"
#include "common/testing/refused_calls.h"
#include "platform/runloop/serial_queue.h"
#include "tests/control-addon/control_facilities.h"
#include "tests/control-addon/control_support.h"

namespace korvo::testing {
namespace {

std::unique_ptr<FewDescriptorsLeft>& fewDescriptors() {
  static auto* few = new std::unique_ptr<FewDescriptorsLeft>;
  return *few;
}

// leaveFewDescriptors(count): from now on the process can open `count` more
// descriptors, until freeDescriptors(). Again: the earlier limit goes first.
// A sanitized build checks a type the first time it meets it, with two
// descriptors of its own: a queue is made and ended first, so that the types
// every run loop and queue is made of are met while descriptors are there
// (in a process refused threads there is none to make, and none to meet).
napi_value leaveFewDescriptors(napi_env env, napi_callback_info info) {
  const auto count = int32Argument(env, info, 0);
  if (!count) return nullptr;
  fewDescriptors().reset();
  try {
    const platform::SerialQueue met("korvo.met");
  } catch (const platform::ResourcesUnavailable&) {
  }
  fewDescriptors() = std::make_unique<FewDescriptorsLeft>(*count);
  return addon::undefinedValue(env);
}

// freeDescriptors(): every descriptor the limit held is back.
napi_value freeDescriptors(napi_env env, napi_callback_info) {
  fewDescriptors().reset();
  return addon::undefinedValue(env);
}

// refuseNewThreads(): for the rest of the process the script thread, and
// whatever it starts, can start no thread; only for a child process made
// for the test. Answers whether that holds now.
napi_value refuseThreads(napi_env env, napi_callback_info) {
  return addon::booleanValue(env, refuseNewThreads());
}

}  // namespace

napi_value makeProcessControl(napi_env env) {
  static constexpr addon::ExportEntry kControls[] = {
      {"leaveFewDescriptors", leaveFewDescriptors},
      {"freeDescriptors", freeDescriptors},
      {"refuseNewThreads", refuseThreads},
  };
  return controlObject(env, kControls);
}

}  // namespace korvo::testing
