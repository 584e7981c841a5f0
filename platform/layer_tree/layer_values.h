// Small values a layer holds: its transform (a scale; nothing here rotates or
// shears a layer), a filter with its named inputs, and how contents fill the
// bounds. Plain values; any thread.
#pragma once

#include <map>
#include <string>

namespace korvo::platform {

struct Transform3D {
  double scaleX = 1;
  double scaleY = 1;
  double scaleZ = 1;

  static constexpr Transform3D makeScale(double x, double y, double z) { return {x, y, z}; }
  friend bool operator==(const Transform3D&, const Transform3D&) = default;
};

// A filter by its type name ("CIGaussianBlur"), the name it is addressed by in
// key paths ("filters.<name>.<input>") and its numeric inputs.
struct Filter {
  std::string type;
  std::string name;
  std::map<std::string, double> inputs;

  friend bool operator==(const Filter&, const Filter&) = default;
};

enum class ContentsGravity { kResize, kResizeAspect, kResizeAspectFill, kCenter };

}  // namespace korvo::platform
