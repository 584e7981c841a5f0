// A named look of the user interface (light "aqua", "darkAqua", or another the Dock may
// use), as the Dock gives it to its tiles and views report it. Plain value; any thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::platform {

inline constexpr std::string_view kAppearanceNameAqua = "aqua";
inline constexpr std::string_view kAppearanceNameDarkAqua = "darkAqua";

class Appearance {
 public:
  explicit Appearance(std::string name) : name_(std::move(name)) {}
  static Appearance aqua() { return Appearance(std::string(kAppearanceNameAqua)); }
  static Appearance darkAqua() { return Appearance(std::string(kAppearanceNameDarkAqua)); }

  const std::string& name() const { return name_; }

  // The first of `names` this appearance is, or nothing when it is none of them.
  std::optional<std::string_view> bestMatchFromAppearancesWithNames(
      std::initializer_list<std::string_view> names) const {
    for (std::string_view name : names) {
      if (name == name_) return name;
    }
    return std::nullopt;
  }

  bool operator==(const Appearance&) const = default;

 private:
  std::string name_;
};

}  // namespace korvo::platform
