// What the script side receives for a host action: the event's type, drawn
// from the action's scope, presentation and turn, and its members in the
// order they are set. Portable rules used by the addon's channel on the
// script thread; pure, any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korvo::pipdeck {

struct HostActionRecord {
  std::string sessionId;
  std::string scope;  // "turn", "menu", "dismissMenu" or empty
  std::string presentationId;
  std::string turnId;
  double x = 0, y = 0;  // screen point, top-left origin; for "menu" only
};

// An action goes out only with a session, and a scope or a presentation.
bool isDeliverableHostAction(const HostActionRecord& record);

// "dismissMenu", "showMenu", "hideTurn", "activateBrowser" or "hide".
std::string_view hostActionType(const HostActionRecord& record);

using HostActionField = std::pair<std::string_view, std::variant<std::string_view, double>>;

// type, scope, sessionId; then presentationId and turnId when not empty; then
// x and y for a menu. The views point into `record`.
std::vector<HostActionField> hostActionEventFields(const HostActionRecord& record);

}  // namespace korvo::pipdeck
