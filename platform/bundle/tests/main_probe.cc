// Prints what a program learns about its own bundle: "<main bundle>\n<ProbeKey>\n<bundle of main>\n".
#include <cstdio>

#include "platform/bundle/bundle.h"

namespace {
void codeInTheProgram() {}
}  // namespace

int main() {
  using korvo::platform::Bundle;
  std::optional<Bundle> bundle = Bundle::mainBundle();
  std::optional<Bundle> of_code = Bundle::forAddress(reinterpret_cast<const void*>(&codeInTheProgram));
  if (!bundle || !of_code) return 1;
  std::printf("%s\n%s\n%s\n", bundle->bundlePath().c_str(),
              bundle->stringForInfoKey("ProbeKey").value_or("-").c_str(),
              of_code->bundlePath().c_str());
  return 0;
}
