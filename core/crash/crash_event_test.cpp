/*
 * Pins down the JSON form of crash events by exact text, by a round trip and by a list of damaged
 * inputs. The texts derive from one sample event, which tests copy and change, so a change to the
 * sample must be carried into the expected strings. The last test checks the form and uniqueness
 * of random ids.
 */
#include "core/crash/crash_event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/crash/uuid.h"

namespace brendolax::crash {
namespace {

// The context lists "b" first so that the expected text shows the map's sorted order. Half a
// second and an offset of 3600 seconds come out as "09.5+01:00".
CrashEvent Sample() {
  return CrashEvent{
      .id = "0b6f0a52-5e0e-4c1b-9d0c-3f1c2a7e9b10",
      .timestamp = base::Time::FromCivil(2026, 1, 2, 14, 5, 9, 500'000'000, 3600),
      .app_version = "1.5.1",
      .device = "linux",
      .runtime = "linux-amd64: 12.2.0",
      .message = "panic: boom",
      .stack_trace = "main\n",
      .context = {{"b", "2"}, {"accountId", "7"}},
  };
}

TEST(CrashEventTest, EncodesMembersInTheirFixedOrder) {
  EXPECT_EQ(EncodeCrashEvent(Sample()),
            R"({"id":"0b6f0a52-5e0e-4c1b-9d0c-3f1c2a7e9b10",)"
            R"("timestamp":"2026-01-02T14:05:09.5+01:00","app_version":"1.5.1",)"
            R"("device_info":"linux","runtime":"linux-amd64: 12.2.0","message":"panic: boom",)"
            R"("stack_trace":"main\n","context":{"accountId":"7","b":"2"}})");

  CrashEvent empty = Sample();
  empty.context.clear();
  EXPECT_THAT(EncodeCrashEvent(empty), ::testing::EndsWith(R"("context":{}})"));
}

TEST(CrashEventTest, EachInvalidByteBecomesAReplacementCharacter) {
  CrashEvent event = Sample();
  event.message = "caf\xC3";            // cut inside "é"
  event.stack_trace = "\xE2\x82 done";  // two bytes of a three-byte character
  const std::string json = EncodeCrashEvent(event);
  // The replacement bytes stand in an ordinary literal between raw ones, because a raw literal
  // would keep the escapes as plain text.
  EXPECT_THAT(json, ::testing::HasSubstr(R"("message":"caf)"
                                         "\xEF\xBF\xBD"
                                         R"(")"));
  EXPECT_THAT(json, ::testing::HasSubstr(R"("stack_trace":")"
                                         "\xEF\xBF\xBD\xEF\xBF\xBD"
                                         " done"));
  EXPECT_TRUE(DecodeCrashEvent(json));
}

TEST(CrashEventTest, DecodesWhatItEncodes) {
  const CrashEvent event = Sample();
  const auto decoded = DecodeCrashEvent(EncodeCrashEvent(event) + "\n");
  ASSERT_TRUE(decoded) << decoded.error().Message();
  // CrashEvent has no equality operator, so the encoded texts are compared instead.
  EXPECT_EQ(EncodeCrashEvent(*decoded), EncodeCrashEvent(event));
  EXPECT_EQ(decoded->timestamp.OffsetSeconds(), 3600);
}

TEST(CrashEventTest, RejectsWhatIsNotACrashEvent) {
  const std::string good = EncodeCrashEvent(Sample());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    // If the pattern is no longer in the sample, find gives npos and replace throws, so an
    // outdated case fails instead of passing unnoticed.
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // In turn: text that does not parse, JSON of another type, an object without its closing brace,
  // a missing member, and members or entries of the wrong type.
  const std::string bad[] = {
      "",
      "not json",
      "null",
      "[]",
      good.substr(0, good.size() - 1),
      replaced(R"("id":"0b6f0a52-5e0e-4c1b-9d0c-3f1c2a7e9b10",)", ""),
      replaced(R"("message":"panic: boom")", R"("message":7)"),
      replaced("2026-01-02T14:05:09.5+01:00", "yesterday"),
      replaced(R"("b":"2")", R"("b":2)"),
      replaced(R"("context":{"accountId":"7","b":"2"})", R"("context":[])"),
  };
  for (const auto& text : bad) EXPECT_FALSE(DecodeCrashEvent(text)) << text;
}

TEST(CrashEventTest, RequestHoldsTheEventsInOrder) {
  CrashEvent first = Sample();
  CrashEvent second = Sample();
  second.id = "second";
  const CrashEvent events[] = {first, second};
  EXPECT_EQ(EncodeCrashEventsRequest(events),
            R"({"events":[)" + EncodeCrashEvent(first) + "," + EncodeCrashEvent(second) + "]}");
  EXPECT_EQ(EncodeCrashEventsRequest({}), R"({"events":[]})");
}

TEST(CrashEventTest, IdsAreRandomVersion4Uuids) {
  // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, the four
  // values the variant bits allow.
  static const std::regex form(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto id = NewRandomUuid();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, form)) << *id;
    seen.insert(*id);
  }
  // The set drops duplicates, so 100 entries mean that no id came twice.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace brendolax::crash
