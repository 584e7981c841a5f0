// KorvoApplicationIconPreferenceHelper: run by the host app with the application
// identifier, the icon projection JSON and a cache refresh token. Prints nothing; exits 0
// when the projection was stored and announced, 1 when the defaults could not be written,
// 2 for any other number of arguments.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "icon-projection/persist_projection.h"

namespace {

// Where the platform's linker would have brought in the system framework that holds the
// icon appearance class: here its stand-in, beside this program. Its absence is allowed
// (the class is then missing), and it stays loaded until the process ends.
void loadSystemIconAppearanceFramework() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  std::string path(self, static_cast<std::size_t>(length));
  path.resize(path.rfind('/') + 1);
  path += KORVO_SKY_LIGHT_LIBRARY;
  ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  loadSystemIconAppearanceFramework();
  return korvo::icon_projection::persistProjection(argv[1], argv[2], argv[3]) ? 0 : 1;
}
