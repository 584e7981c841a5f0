// Host actions as the script side receives them: which actions go out, their
// type, and their members in order.
#include <gtest/gtest.h>

#include "apps/desktop/native/pipdeck/host_action_event.h"

namespace korvo::pipdeck {
namespace {

// "name=value" per member, in order.
std::vector<std::string> describe(const HostActionRecord& record) {
  // Numbers are cast to int, so 120.0 prints as "120" and any fraction is dropped.
  std::vector<std::string> members;
  // Each member is a name paired with either a string_view or a double, in the order the event
  // carries them.
  for (const auto& [name, value] : hostActionEventFields(record)) {
    std::string text(name);
    text += '=';
    if (const auto* string = std::get_if<std::string_view>(&value)) {
      text += *string;
    } else {
      text += std::to_string(static_cast<int>(std::get<double>(value)));
    }
    members.push_back(text);
  }
  return members;
}

// The first case shows that empty presentation and turn ids are left out. The second shows that a
// "dismissMenu" scope keeps them once set. Only "menu" adds x and y, "turn" becomes hideTurn only
// with a turn id and plain hide without one, and an empty scope with a presentation becomes
// activateBrowser while still listing "scope=".
TEST(HostActionEvent, TypesAndMembersFollowTheScopeThePresentationAndTheTurn) {
  using Members = std::vector<std::string>;
  const struct {
    HostActionRecord record;
    Members members;
  } cases[] = {
      {{"S", "dismissMenu", "", "", 0, 0}, {"type=dismissMenu", "scope=dismissMenu", "sessionId=S"}},
      // The scope decides before anything else.
      {{"S", "dismissMenu", "p", "t", 3, 4},
       {"type=dismissMenu", "scope=dismissMenu", "sessionId=S", "presentationId=p", "turnId=t"}},
      {{"S", "menu", "", "", 120, 80}, {"type=showMenu", "scope=menu", "sessionId=S", "x=120", "y=80"}},
      {{"S", "turn", "", "t1", 9, 9}, {"type=hideTurn", "scope=turn", "sessionId=S", "turnId=t1"}},
      {{"S", "", "p1", "", 0, 0}, {"type=activateBrowser", "scope=", "sessionId=S", "presentationId=p1"}},
      {{"S", "turn", "", "", 0, 0}, {"type=hide", "scope=turn", "sessionId=S"}},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.record), c.members) << c.record.scope;
}

// An action needs a session id plus either a scope or a presentation id. A turn id alone is not
// enough, and a missing session rejects even a full record.
TEST(HostActionEvent, OnlyActionsWithASessionAndAScopeOrPresentationGoOut) {
  EXPECT_TRUE(isDeliverableHostAction({"S", "turn", "", "", 0, 0}));
  EXPECT_TRUE(isDeliverableHostAction({"S", "", "p", "", 0, 0}));
  EXPECT_FALSE(isDeliverableHostAction({"S", "", "", "t", 0, 0}));
  EXPECT_FALSE(isDeliverableHostAction({"", "menu", "p", "", 0, 0}));
}

}  // namespace
}  // namespace korvo::pipdeck
