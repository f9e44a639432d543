/*
 * Holds ParseSidecarDocument to what a full parse gives. Texts with only read keys, and texts that
 * fail, are compared with utils::ParseJson; randomly changed sidecars are compared with
 * ParseSidecarDocumentByLibrary, in document or in error message. Where keys are dropped, the
 * expected document is written out by hand, since a full parse would hold more.
 */
#include "core/takeout/sidecar_document.h"

#include <gtest/gtest.h>

#include <random>

#include "core/utils/text/json_keys.h"

namespace brendolax::takeout {
namespace {

nlohmann::json Parsed(std::string_view text) {
  // A failed parse is recorded and then stands as JSON null, so the caller's comparison still
  // runs. The error is read only on failure, when the message is built.
  base::Result<nlohmann::json> document = ParseSidecarDocument(text);
  EXPECT_TRUE(document) << text << ": " << document.error().Message();
  return document.value_or(nullptr);
}

// Both parses of `text` end alike: the same document, or the same error.
void ExpectBothAlike(std::string_view text) {
  const base::Result<nlohmann::json> quick = ParseSidecarDocument(text);
  const base::Result<nlohmann::json> library = ParseSidecarDocumentByLibrary(text);
  // The assertion ends only this helper, so a caller that wants to stop must ask HasFailure()
  // itself. Past it both results have a value or both an error, which makes the reads below valid.
  ASSERT_EQ(quick.has_value(), library.has_value()) << text;
  if (quick) {
    EXPECT_EQ(*quick, *library) << text;
  } else {
    EXPECT_EQ(quick.error().Message(), library.error().Message()) << text;
  }
}

TEST(SidecarDocumentTest, KeepsWhatTheDecodingReadsAsAFullParseHasIt) {
  // Only read keys, in every shape the decoding must judge: the same as a full parse.
  for (std::string_view text : {
           R"({"photoTakenTime":{"timestamp":"1600000000"},"creationTime":{"timestamp":5},)"
           R"("date":"today","geoDataExif":{"latitude":47.5,"longitude":-8},)"
           R"("description":{"nested":[1,{"a":null}]},"favorited":true})",
           R"({"albumData":{"description":"x","geoDataExif":[1,2]},"favorited":"yes"})",
           R"({"description":"first","description":"last","albumData":3})",
           R"({"albumData":{"date":{"timestamp":"1"}},"albumData":"last"})",
           R"( { "description" : "tab\there \"quoted\" \\ \/ \b\f\r\n" , "favorited" : false } )",
           R"({"description":"Z\u00fcrich \ud83d\ude00","geoDataExif":{"latitude":-0.0}})",
           R"({"geoDataExif":{"latitude":1e300,"longitude":18446744073709551616}})",
           R"({"geoDataExif":{"latitude":-9223372036854775809,"longitude":1.5E-3}})",
           "{\"description\":\"Zürich 東京\"}",
           R"([{"title":"kept whole"},2,[3]])",
           "null",
           R"("text")",
           "{}",
       }) {
    // Equality holds only because the objects' filtered levels contain no other key. The "title"
    // inside the top-level array survives because a document that is no object is not filtered.
    // For a repeated key the last value counts, and 18446744073709551616, one above the largest
    // uint64_t, must become the same floating-point number in both.
    EXPECT_EQ(Parsed(text), utils::ParseJson(text).value()) << text;
  }
}

TEST(SidecarDocumentTest, LeavesOutEveryOtherKey) {
  // Filtering also reaches into the kept objects: "formatted" and "altitude" go. The wrapper
  // counts for one level only, so an "albumData" inside "albumData" is dropped with its
  // "favorited".
  EXPECT_EQ(Parsed(R"({"title":"IMG.JPG","people":[{"name":"Ada"}],
                       "photoTakenTime":{"timestamp":"1","formatted":"13.09.2020"},
                       "geoData":{"latitude":1},"geoDataExif":{"altitude":408,"latitude":2},
                       "albumData":{"title":"Trip","favorited":false,
                                    "albumData":{"favorited":true}}})"),
            nlohmann::json::parse(R"({"photoTakenTime":{"timestamp":"1"},
                                      "geoDataExif":{"latitude":2},
                                      "albumData":{"favorited":false}})"));
}

TEST(SidecarDocumentTest, FailsAsAFullParseDoes) {
  for (std::string_view text :
       {"", R"({"title":)", R"({"title":"x"} {})", R"({"a":[1,}")", R"({"title":tru})",
        R"({"a":01})", R"({"a":"\x"})", R"({"a":"\ud800"})", "{\"a\":\"\xc3\x28\"}",
        "{\"a\":\"line\nbreak\"}", R"({"a":1.})", R"({"a":-})", R"({'a':1})", R"({"a":1e400})"}) {
    base::Result<nlohmann::json> document = ParseSidecarDocument(text);
    // Stops before error() is read from a result that holds a document.
    ASSERT_FALSE(document) << text;
    EXPECT_EQ(document.error().Message(), utils::ParseJson(text).error().Message()) << text;
  }
}

// Sidecars with bytes changed, taken out, put in and cut off at random: whatever the
// quick scan takes, it must take as the library does.
TEST(SidecarDocumentTest, EndsAsTheLibraryForEveryChangedText) {
  const std::string seeds[] = {
      R"({"title":"IMG_0001.JPG","description":"Lake \"Zürich\"\n","imageViews":"3",)"
      R"("photoTakenTime":{"timestamp":"1600000000","formatted":"13.09.2020"},)"
      R"("geoDataExif":{"latitude":47.37,"longitude":-8.54e0,"altitude":408},)"
      R"("people":[{"name":"Ada"},{"name":"\u00c9mile"}],"favorited":true,"url":null})",
      R"({"albumData":{"date":{"timestamp":"-1"},"geoDataExif":{"latitude":0,"longitude":1E2}}})",
      R"([[[[{"description":[true,false,null,-0,12345678901234567890]}]]]])",
  };
  // Characters of JSON structure, numbers, escapes and literals, then raw bytes: \xc3\xa9 in that
  // order is one valid UTF-8 character, while \xff and a lone \x80 are invalid.
  const std::string alphabet = "{}[]\":,\\/u0123456789eE.-+ \ttfnalrsb\x7f\xc3\xa9\xff\x80";
  // The fixed seed yields the same texts on every run, so a failure can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[round % std::size(seeds)];
    // Counts down to 0 inclusive, so a text gets one to four changes: a draw of 3 gives four, a
    // draw of 0 gives one.
    for (int change = random() % 4; change >= 0; --change) {
      // May equal the size, which is valid for inserting at the end and for resize, but not for
      // the two cases that check it. The + 1 also avoids a modulo by zero once a text is empty.
      const size_t at = random() % (text.size() + 1);
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 4) {
        case 0:
          if (at < text.size()) text[at] = c;
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        case 2:
          text.insert(at, 1, c);
          break;
        default:
          text.resize(at);
      }
    }
    ExpectBothAlike(text);
    // One differing text is enough; going on could repeat the failure thousands of times.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace brendolax::takeout
