// Which cards each session has: the keys of those in the stacking order, by
// turn, and how many are active. The presentation host keeps it as its cards
// come, change and go, so that a question about one session, or the sessions
// whose activity changed, costs the same however many cards the others hold.
// Main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace korvo::pipdeck {

class SessionCardIndex {
 public:
  // What counts of one stored card.
  struct Card {
    std::string sessionID;
    std::string turnID;
    bool active = false;   // its presentationActive
    bool ordered = false;  // in the stacking order
    friend bool operator==(const Card&, const Card&) = default;
  };
  using KeysByTurn = std::unordered_map<std::string, std::unordered_set<std::string>>;

  // From now on `key` holds `card`, or no card.
  void update(const std::string& key, const std::optional<Card>& card);
  // The keys of `sessionID`'s cards in the stacking order, by turn.
  const KeysByTurn& orderedCards(const std::string& sessionID) const;
  bool hasActiveCard(const std::string& sessionID) const;
  // The sessions (never the empty one) that got their first active card or
  // lost their last since the last call, in the order of a set of ids. A
  // session that lost it and got it back is among them too.
  std::set<std::string> takeActivityChanges();

 private:
  struct Session {
    std::size_t activeCards = 0;
    KeysByTurn ordered;
  };
  void add(const std::string& key, const Card& card);
  void remove(const std::string& key, const Card& card);

  std::unordered_map<std::string, Card> cards_;
  std::unordered_map<std::string, Session> sessions_;
  std::set<std::string> activityChanges_;
};

}  // namespace korvo::pipdeck
