// A /proc/<pid>/stat line as hostsense reads another process's parent from
// it: the command name is that process's choice. Any bytes read as a line must
// not crash; a well-formed line under any command name gives its parent.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/process_parent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  korvo::parse_stat_parent(input);

  // The front of the input: the parent id, then the state letter, then the
  // command name (the kernel keeps 15 bytes, any but NUL).
  if (size < sizeof(pid_t) + 1) return 0;
  pid_t parent = 0;
  std::memcpy(&parent, data, sizeof parent);
  if (parent < 0) parent = -(parent + 1);
  const char state = static_cast<char>('A' + data[sizeof parent] % 26);
  std::string name(input.substr(sizeof parent + 1, 15));
  for (char& byte : name) byte = byte == '\0' ? ' ' : byte;
  const std::string line =
      "4242 (" + name + ") " + state + " " + std::to_string(parent) + " 4242 4242 0 -1 4194560\n";
  if (korvo::parse_stat_parent(line) != parent) std::abort();
  return 0;
}
