/*
 * Checks the bridge's media item in three ways: its encoded form, its agreement with the
 * platform's item message, and the refusal of an item without a uri. The bytes in the wire cases
 * are a contract with the phone shells, so a changed field number or type shows up here.
 */
#include <gtest/gtest.h>

#include "bridge.pb.h"
#include "core/protobuf/bridge_item.h"
#include "core/protobuf/testing/wire_cases.h"
#include "core/protobuf/wire.h"
#include "platform.pb.h"

namespace brendolax::protobuf {
namespace {

using testing::ExpectWireCases;
using testing::WireCase;

TEST(BridgeWire, AnItemWritesOnlyWhatIsNotDefault) {
  const WireCase cases[] = {
      {"an empty item decodes to defaults", "", ""},
      {"a photo, not hidden, not liked writes fields 1 to 4",
       "uri: \"u\" name: \"n\" timestamp: \"t\" collections: \"c\"",
       "0A 01 75 12 01 6E 1A 01 74 22 01 63"},
      {"a video that is liked", "type: LOCAL_MEDIA_ITEM_TYPE_VIDEO liked: true", "28 01 38 01"},
  };
  ExpectWireCases<::bridge::LocalMediaItem>(cases);
}

// The two messages are declared separately, and this test holds them together: every field is set
// to a value other than its default, as a default would not be written and a mismatch would go
// unseen.
TEST(BridgeWire, APlatformItemDecodesAsABridgeItem) {
  ::platform::LocalMediaItemData data;
  data.set_uri("content://media/1");
  data.set_name("a.mp4");
  data.set_timestamp("2024-05-01T10:20:30.5+02:00");
  data.add_collections("Camera");
  data.set_type(::platform::LOCAL_MEDIA_ITEM_TYPE_MOTION_PHOTO);
  data.set_hidden(true);
  data.set_liked(true);

  const auto bytes = Encode(data);
  ASSERT_TRUE(bytes.has_value());
  const auto item = Decode<::bridge::LocalMediaItem>(*bytes);
  ASSERT_TRUE(item.has_value());
  // The text form compares field and enum value names, the bytes below numbers and types.
  EXPECT_EQ(item->ShortDebugString(), data.ShortDebugString());
  EXPECT_EQ(Encode(*item).value(), *bytes);
}

TEST(BridgeHandOff, AnItemWithoutReferenceIsRefused) {
  const auto empty = Decode<::bridge::LocalMediaItem>("");
  ASSERT_TRUE(empty.has_value());  // decoding itself accepts it
  const auto refused = CheckBridgeItem(*empty);
  ASSERT_FALSE(refused.has_value());
  // Compares with the shared error, as a caller would to tell this refusal from other failures.
  EXPECT_TRUE(refused.error().Is(ErrBridgeItemWithoutReference()));

  ::bridge::LocalMediaItem item;
  item.set_uri("content://media/1");
  EXPECT_TRUE(CheckBridgeItem(item).has_value());
}

}  // namespace
}  // namespace brendolax::protobuf
