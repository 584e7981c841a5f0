// The connection record Connect hands the engine, from its JSON object.
#include "media-bridge/connect_record.h"

#include <gtest/gtest.h>

#include <string>

#include "media-bridge/tests/parsed_json.h"

namespace tavro::electron {
namespace {

// An empty object still gives the three texts non-null pointers to empty strings, so the engine
// can read them without a null check. workspaceIdHash and each list stay null, with a zero count.
TEST(ConnectRecord, AnEmptyObjectGivesEmptyTextsAndNoLists) {
  const auto document = parsed("{}");
  const ConnectRecord record(document);
  const TavroConnectConfig& config = record.config();
  ASSERT_NE(config.token, nullptr);
  ASSERT_NE(config.sid, nullptr);
  ASSERT_NE(config.certFingerprint, nullptr);
  EXPECT_STREQ(config.token, "");
  EXPECT_STREQ(config.sid, "");
  EXPECT_STREQ(config.certFingerprint, "");
  EXPECT_EQ(config.workspaceIdHash, nullptr);
  EXPECT_EQ(config.relayEndpoints, nullptr);
  EXPECT_EQ(config.relayEndpointCount, 0u);
  EXPECT_EQ(config.publishTracks, nullptr);
  EXPECT_EQ(config.publishTrackCount, 0u);
  EXPECT_EQ(config.subscribeTracks, nullptr);
  EXPECT_EQ(config.subscribeTrackCount, 0u);
}

TEST(ConnectRecord, TextsAndTheWorkspaceHash) {
  const struct {
    const char* json;
    const char* certFingerprint;
    const char* workspaceIdHash;  // nullptr: a null pointer
  } cases[] = {
      {R"({"certFingerprint":"","workspaceIdHash":""})", "", nullptr},
      {R"({"certFingerprint":"ab:cd","workspaceIdHash":"w1"})", "ab:cd", "w1"},
      {R"({"workspaceIdHash":"\u0000x"})", "", nullptr},
      {R"({"workspaceIdHash":7,"certFingerprint":null})", "", nullptr},
  };
  for (const auto& c : cases) {
    const auto document = parsed(c.json);
    const ConnectRecord record(document);
    EXPECT_STREQ(record.config().certFingerprint, c.certFingerprint) << c.json;
    if (c.workspaceIdHash == nullptr) {
      EXPECT_EQ(record.config().workspaceIdHash, nullptr) << c.json;
    } else {
      EXPECT_STREQ(record.config().workspaceIdHash, c.workspaceIdHash) << c.json;
    }
  }
}

// Of the eight elements, "x" and 7 are not objects and leave no record, so 8 − 2 = 5. Each object
// member that is missing, of the wrong type or out of range takes its default: routeIndex -1,
// endpoint "", port 0.
TEST(ConnectRecord, RelayEndpointsSkipWhatIsNotAnObject) {
  const auto document = parsed(
      R"({"relayEndpoints":["x",{"endpoint":"relay.test","port":443,"routeIndex":2},7,{},)"
      R"({"routeIndex":1.0,"port":-5},{"routeIndex":"2"},{"routeIndex":2147483648}]})");
  const ConnectRecord record(document);
  const TavroConnectConfig& config = record.config();
  ASSERT_EQ(config.relayEndpointCount, 5u);
  const struct {
    std::int32_t routeIndex;
    const char* endpoint;
    std::int32_t port;
  } expected[] = {{2, "relay.test", 443}, {-1, "", 0}, {-1, "", -5}, {-1, "", 0}, {-1, "", 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(config.relayEndpoints[i].routeIndex, expected[i].routeIndex) << i;
    EXPECT_STREQ(config.relayEndpoints[i].endpoint, expected[i].endpoint) << i;
    EXPECT_EQ(config.relayEndpoints[i].port, expected[i].port) << i;
  }
}

// Short texts such as "e0" can sit inside a std::string's own buffer. If their storage moved while
// the list grew to 500, earlier endpoint pointers would dangle. Reading every one back after
// construction checks that they did not.
TEST(ConnectRecord, ManyShortEndpointTextsKeepTheirPointers) {
  std::string json = R"({"relayEndpoints":[)";
  for (int i = 0; i < 500; ++i) json += (i ? "," : "") + std::string(R"({"endpoint":"e)") + std::to_string(i) + "\"}";
  json += "]}";
  const auto document = parsed(json);
  const ConnectRecord record(document);
  ASSERT_EQ(record.config().relayEndpointCount, 500u);
  for (int i = 0; i < 500; ++i) {
    // Comparing a const char* with a std::string uses std::string's operator==, so this compares
    // the text, not the pointers.
    EXPECT_EQ(record.config().relayEndpoints[i].endpoint, "e" + std::to_string(i));
  }
}

// With the key given twice, only the first value counts. It is a string, so there is no list, even
// though the second value is an array holding one object.
TEST(ConnectRecord, OnlyTheFirstMemberOfAListCounts) {
  const auto document = parsed(R"({"relayEndpoints":"x","relayEndpoints":[{"port":1}]})");
  const ConnectRecord record(document);
  EXPECT_EQ(record.config().relayEndpoints, nullptr);
  EXPECT_EQ(record.config().relayEndpointCount, 0u);
}

// In publishTracks, null is skipped and absent members default to 0, giving two records.
// subscribeTracks is a single object, not an array, so it gives null and a zero count.
TEST(ConnectRecord, TrackListsKeepTheirObjectElementsInOrder) {
  const auto document = parsed(
      R"({"publishTracks":[{"trackType":1},null,{"trackMode":2}],"subscribeTracks":{"trackType":1}})");
  const ConnectRecord record(document);
  const TavroConnectConfig& config = record.config();
  ASSERT_EQ(config.publishTrackCount, 2u);
  EXPECT_EQ(config.publishTracks[0].trackType, 1);
  EXPECT_EQ(config.publishTracks[0].trackMode, 0);
  EXPECT_EQ(config.publishTracks[1].trackType, 0);
  EXPECT_EQ(config.publishTracks[1].trackMode, 2);
  EXPECT_EQ(config.subscribeTracks, nullptr);
  EXPECT_EQ(config.subscribeTrackCount, 0u);
}

}  // namespace
}  // namespace tavro::electron
