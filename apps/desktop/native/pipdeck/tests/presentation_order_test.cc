// The stacking order against a plain list of keys: the same keys in the same
// order after any run of putting keys in front and taking them out, however
// many removed keys it has closed up behind; and walks that count the keys
// they look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/presentation_order.h"

namespace korvo::pipdeck {
namespace {

// What the order must hold, kept the plain way.
struct PlainOrder {
  std::vector<std::string> keys;
  void push_back(const std::string& key) {
    if (key.empty()) return;
    std::erase(keys, key);
    keys.push_back(key);
  }
  bool erase(const std::string& key) { return std::erase(keys, key) > 0; }
};

void expectSame(const PresentationOrder& order, const PlainOrder& plain, const std::string& when) {
  SCOPED_TRACE(when);
  ASSERT_EQ(order.keys(), plain.keys);
  EXPECT_EQ(order.size(), plain.keys.size());
  EXPECT_EQ(order.empty(), plain.keys.empty());
  if (!plain.keys.empty()) {
    EXPECT_EQ(order.back(), plain.keys.back());
  }
  const std::vector<std::string> frontToBack(order.rbegin(), order.rend());
  EXPECT_TRUE(std::equal(frontToBack.begin(), frontToBack.end(), plain.keys.rbegin(), plain.keys.rend()));
}

TEST(PresentationOrderTest, KeepsTheKeysOfAPlainListThroughEveryChange) {
  const struct {
    const char* name;
    // '+' puts in front, '-' takes out; '*' and '/' do the same with the
    // order's own string of the key at the index given (what a walk yields).
    std::vector<std::pair<char, std::string>> steps;
    std::vector<std::string> keys;
  } cases[] = {
      {"appends in order", {{'+', "a"}, {'+', "b"}, {'+', "c"}}, {"a", "b", "c"}},
      {"a key put in front again moves there", {{'+', "a"}, {'+', "b"}, {'+', "a"}}, {"b", "a"}},
      {"the front key taken out", {{'+', "a"}, {'+', "b"}, {'-', "b"}}, {"a"}},
      {"the back key taken out", {{'+', "a"}, {'+', "b"}, {'-', "a"}}, {"b"}},
      {"a key in the middle taken out", {{'+', "a"}, {'+', "b"}, {'+', "c"}, {'-', "b"}}, {"a", "c"}},
      {"taking out a missing key changes nothing", {{'+', "a"}, {'-', "x"}}, {"a"}},
      {"an empty key is no key", {{'+', "a"}, {'+', ""}}, {"a"}},
      {"everything taken out", {{'+', "a"}, {'+', "b"}, {'-', "a"}, {'-', "b"}}, {}},
      {"a key passed as the order's own string moves to the front",
       {{'+', "a"}, {'+', "b"}, {'+', "c"}, {'*', "0"}},
       {"b", "c", "a"}},
      {"the front key passed as the order's own string stays", {{'+', "a"}, {'+', "b"}, {'*', "1"}}, {"a", "b"}},
      {"a key taken out as the order's own string", {{'+', "a"}, {'+', "b"}, {'/', "0"}}, {"b"}},
  };
  for (const auto& c : cases) {
    PresentationOrder order;
    for (const auto& [step, key] : c.steps) {
      if (step == '+') {
        order.push_back(key);
      } else if (step == '-') {
        order.erase(key);
      } else {
        const std::string& own = *std::next(order.begin(), std::stoi(key));
        if (step == '*') {
          order.push_back(own);
        } else {
          order.erase(own);
        }
      }
    }
    EXPECT_EQ(order, c.keys) << c.name;
    EXPECT_EQ(order.size(), c.keys.size()) << c.name;
    EXPECT_FALSE(order.contains("")) << c.name;
    for (const auto& key : c.keys) EXPECT_TRUE(order.contains(key)) << c.name << ": " << key;
  }
}

TEST(PresentationOrderTest, ARandomRunOfChangesMatchesThePlainList) {
  std::mt19937 random(20240611);
  PresentationOrder order;
  PlainOrder plain;
  // Few enough keys that removed slots pile up and are closed up many times.
  std::uniform_int_distribution<int> keyOf(0, 199), stepOf(0, 9);
  for (int step = 0; step < 20000; ++step) {
    const std::string key = "12:computer-usecard-" + std::to_string(keyOf(random));
    const int what = stepOf(random);
    if (what < 5) {
      order.push_back(key);
      plain.push_back(key);
    } else if (what < 9) {
      EXPECT_EQ(order.erase(key), plain.erase(key)) << key;
    } else if (!plain.keys.empty()) {
      // Take the back key out, as a card ending behind the others does.
      const std::string back = plain.keys.front();
      EXPECT_TRUE(order.erase(back));
      plain.erase(back);
    }
    EXPECT_EQ(order.contains(key), std::find(plain.keys.begin(), plain.keys.end(), key) != plain.keys.end());
    if (step % 97 == 0) expectSame(order, plain, "step " + std::to_string(step));
  }
  expectSame(order, plain, "the end");
  order.clear();
  plain.keys.clear();
  expectSame(order, plain, "cleared");
}

TEST(PresentationOrderTest, WalksCountTheKeysTheyLookAt) {
  PresentationOrder order = {"a", "b", "c", "d"};
  order.erase("b");
  const auto before = order.keysWalked();
  for (const auto& key : order) EXPECT_FALSE(key.empty());
  EXPECT_EQ(order.keysWalked() - before, 3u);
  order.push_back("a");
  (void)order.contains("a");
  (void)order.back();
  EXPECT_EQ(order.keysWalked() - before, 3u) << "finding a key or the front one walks nothing";
}

}  // namespace
}  // namespace korvo::pipdeck
