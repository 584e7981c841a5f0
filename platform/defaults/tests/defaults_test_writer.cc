// Plays another process of the same user in the defaults tests.
//   defaults_test_writer <suite> [key=value | -key | sync]...   set, remove, synchronize in order
//   defaults_test_writer <suite> --many <prefix> <count>        set <prefix><i>=<i> and synchronize, one key at a time
// Exits 0 when every synchronize answered true, 1 when one answered false, 2 on misuse.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/defaults/user_defaults.h"

int main(int argc, char** argv) {
  using korvo::platform::UserDefaults;
  if (argc < 2) return 2;
  UserDefaults* defaults = UserDefaults::suite(argv[1]);
  if (defaults == nullptr) return 2;
  bool all_synchronized = true;
  if (argc == 5 && std::string_view(argv[2]) == "--many") {
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      defaults->setString(argv[3] + std::to_string(i), std::to_string(i));
      all_synchronized = defaults->synchronize() && all_synchronized;
    }
    return all_synchronized ? 0 : 1;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string_view op = argv[i];
    if (op == "sync") {
      all_synchronized = defaults->synchronize() && all_synchronized;
    } else if (op.starts_with('-')) {
      defaults->removeObjectForKey(op.substr(1));
    } else if (const auto eq = op.find('='); eq != std::string_view::npos) {
      defaults->setString(op.substr(0, eq), op.substr(eq + 1));
    } else {
      return 2;
    }
  }
  return all_synchronized ? 0 : 1;
}
