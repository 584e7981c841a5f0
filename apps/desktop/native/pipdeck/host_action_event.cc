/*
 * Turns a host action record into the event the script side receives: whether it goes out at all,
 * its type and its fields in order.
 */
#include "apps/desktop/native/pipdeck/host_action_event.h"

namespace korvo::pipdeck {
namespace {

constexpr std::string_view kMenuScope = "menu";
constexpr std::string_view kDismissMenuScope = "dismissMenu";

}  // namespace

bool isDeliverableHostAction(const HostActionRecord& record) {
  return !record.sessionId.empty() && (!record.scope.empty() || !record.presentationId.empty());
}

std::string_view hostActionType(const HostActionRecord& record) {
  // Scope is checked first, then turn, then presentation, so a "menu" record that also carries a
  // turnId is still "showMenu".
  if (record.scope == kDismissMenuScope) return "dismissMenu";
  if (record.scope == kMenuScope) return "showMenu";
  if (!record.turnId.empty()) return "hideTurn";
  if (!record.presentationId.empty()) return "activateBrowser";
  return "hide";
}

std::vector<HostActionField> hostActionEventFields(const HostActionRecord& record) {
  std::vector<HostActionField> fields = {
      {"type", hostActionType(record)}, {"scope", record.scope}, {"sessionId", record.sessionId}};
  if (!record.presentationId.empty()) fields.emplace_back("presentationId", record.presentationId);
  if (!record.turnId.empty()) fields.emplace_back("turnId", record.turnId);
  // Only "menu" carries a point; "dismissMenu" and the other scopes send no x or y.
  if (record.scope == kMenuScope) {
    fields.emplace_back("x", record.x);
    fields.emplace_back("y", record.y);
  }
  return fields;
}

}  // namespace korvo::pipdeck
