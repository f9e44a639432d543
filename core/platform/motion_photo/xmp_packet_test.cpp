/*
 * Tests the packet parser through its public function, with packets given as text. Most come from
 * the MotionPhotoXmp fixture, which takes the flag and the video length as strings so that
 * malformed values can be put in; the others are written out where namespaces or the XML itself
 * matter.
 */
#include "core/platform/motion_photo/xmp_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/platform/testing/motion_photo_fixtures.h"

namespace brendolax::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

base::Result<MotionPhotoXmp> Parse(std::string_view text) {
  return ParseMotionPhotoXmpPacket(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(MotionPhotoXmpTest, ReadsTheFlagAndTheContainerItemsInOrder) {
  std::string packet = testing::MotionPhotoXmp("1", "1234");
  packet.append(3, '\0');  // padding some writers leave behind the packet
  auto xmp = Parse(packet);
  ASSERT_TRUE(xmp) << xmp.error().Message();
  EXPECT_TRUE(xmp->is_motion_photo);
  EXPECT_THAT(xmp->items, ElementsAre(MotionPhotoContainerItem{"Primary", "image/jpeg", 0},
                                      MotionPhotoContainerItem{"MotionPhoto", "video/mp4", 1234}));
}

TEST(MotionPhotoXmpTest, TheFlagIsOneOnlyAsADecimalNumber) {
  struct Case {
    const char* value;
    bool flagged;
    const char* error;
  };
  // " 1 " shows that white space is trimmed, "2" that a valid number other than 1 does not flag,
  // and "true" that a text which is no number fails instead of counting as unset.
  for (const Case& c :
       {Case{"1", true, ""}, Case{" 1 ", true, ""}, Case{"0", false, ""}, Case{"2", false, ""},
        Case{"true", false, "invalid Camera:MotionPhoto value \"true\": "}}) {
    SCOPED_TRACE(c.value);
    auto xmp = Parse(testing::MotionPhotoXmp(c.value, "10"));
    // An empty error text marks a case that must parse.
    if (*c.error) {
      ASSERT_FALSE(xmp);
      EXPECT_THAT(xmp.error().Message(), HasSubstr(c.error));
    } else {
      ASSERT_TRUE(xmp) << xmp.error().Message();
      EXPECT_EQ(xmp->is_motion_photo, c.flagged);
    }
  }
}

// Both elements use the prefix Camera, but the one with the value 1 binds it to a foreign
// namespace. Matching by prefix would set the flag, and the 0 that follows would not clear it.
TEST(MotionPhotoXmpTest, AFlagInAnotherNamespaceDoesNotCount) {
  auto xmp = Parse(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="r">
    <rdf:Description xmlns:Camera="http://example.com/camera/" Camera:MotionPhoto="1"/>
    <rdf:Description xmlns:Camera="http://ns.google.com/photos/1.0/camera/" Camera:MotionPhoto="0"/>
    </rdf:RDF></x:xmpmeta>)");
  ASSERT_TRUE(xmp) << xmp.error().Message();
  EXPECT_FALSE(xmp->is_motion_photo);
}

TEST(MotionPhotoXmpTest, RefusesBadLengthsDocumentTypesAndBrokenXml) {
  // Entity b stands for ten times a, 100 characters in all. The expected message is the one about
  // the document type, which shows that parsing ends before the entities come into play.
  const std::string entity_packet = R"(<?xml version="1.0"?>
<!DOCTYPE x [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<x:xmpmeta xmlns:x="adobe:ns:meta/">&b;</x:xmpmeta>)";
  struct Case {
    std::string packet;
    const char* error;
  };
  for (const Case& c :
       {Case{testing::MotionPhotoXmp("1", "12x"), "invalid Item:Length value \"12x\": "},
        Case{entity_packet, "document type"},
        Case{R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><a></x:xmpmeta>)", "xml error"}}) {
    auto xmp = Parse(c.packet);
    ASSERT_FALSE(xmp);
    EXPECT_THAT(xmp.error().Message(), HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace brendolax::platform
