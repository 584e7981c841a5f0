// The two chrome icons as SVG documents: the close X and the three dots of
// the more button. Exported by the addon, for whoever draws the same chrome;
// any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace korvo::pipdeck {

// A new copy of the SVG text (UTF-8) each call: the close icon for true, the
// more icon for false.
[[gnu::visibility("default")]] std::vector<std::uint8_t> KorvoPIPIconData(bool close);

}  // namespace korvo::pipdeck
