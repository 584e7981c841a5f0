/*
 * Keeps, per session, a count of active cards and the keys of ordered cards grouped by turn. It is
 * updated from each key's previous card and its new one. update first removes the old card's share
 * and then adds the new one's, so a card that changes session or turn leaves nothing behind.
 * Sessions whose active count crosses between zero and one collect until takeActivityChanges hands
 * them over and empties the set.
 */
#include "apps/desktop/native/pipdeck/session_card_index.h"

#include <utility>

namespace korvo::pipdeck {

void SessionCardIndex::update(const std::string& key, const std::optional<Card>& card) {
  const auto known = cards_.find(key);
  if (known == cards_.end()) {
    if (!card) return;
    add(key, *card);
    cards_.emplace(key, *card);
    return;
  }
  // An unchanged card returns here, so storing the same card again records no activity change.
  if (card == known->second) return;
  remove(key, known->second);
  if (card) {
    add(key, *card);
    known->second = *card;
  } else {
    cards_.erase(known);
  }
}

const SessionCardIndex::KeysByTurn& SessionCardIndex::orderedCards(const std::string& sessionID) const {
  // This empty map is never freed, so the reference returned for an unknown session stays valid.
  static const KeysByTurn* const kNone = new KeysByTurn;
  const auto session = sessions_.find(sessionID);
  return session == sessions_.end() ? *kNone : session->second.ordered;
}

bool SessionCardIndex::hasActiveCard(const std::string& sessionID) const {
  const auto session = sessions_.find(sessionID);
  return session != sessions_.end() && session->second.activeCards > 0;
}

std::set<std::string> SessionCardIndex::takeActivityChanges() { return std::exchange(activityChanges_, {}); }

void SessionCardIndex::add(const std::string& key, const Card& card) {
  Session& session = sessions_[card.sessionID];
  // The post-increment sees the old count, so only the step from 0 to 1 is recorded. Cards with an
  // empty session id are counted but never reported.
  if (card.active && session.activeCards++ == 0 && !card.sessionID.empty()) {
    activityChanges_.insert(card.sessionID);
  }
  if (card.ordered) session.ordered[card.turnID].insert(key);
}

void SessionCardIndex::remove(const std::string& key, const Card& card) {
  const auto found = sessions_.find(card.sessionID);
  if (found == sessions_.end()) return;
  Session& session = found->second;
  if (card.active && --session.activeCards == 0 && !card.sessionID.empty()) {
    activityChanges_.insert(card.sessionID);
  }
  if (card.ordered) {
    const auto turn = session.ordered.find(card.turnID);
    if (turn != session.ordered.end()) {
      turn->second.erase(key);
      if (turn->second.empty()) session.ordered.erase(turn);
    }
  }
  // A session is dropped once it has neither active nor ordered cards; add recreates it through
  // operator[].
  if (session.activeCards == 0 && session.ordered.empty()) sessions_.erase(found);
}

}  // namespace korvo::pipdeck
