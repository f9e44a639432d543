/*
 * Checks the text of enum values through both overloads: the table passes a descriptor and a
 * number, the last line a typed value. Numbers without a declared name, negative ones included,
 * must come out as decimal digits.
 */
#include "core/protobuf/enum_text.h"

#include <gtest/gtest.h>

#include "dtos.pb.h"
#include "sync/metadata.pb.h"

namespace brendolax::protobuf {
namespace {

TEST(EnumText, NamesDeclaredValuesAndWritesOthersAsDecimal) {
  const auto& media = *::protobuf::MediaType_descriptor();
  const auto& permission = *::dto::LocalMediaAccessPermission_descriptor();
  const struct {
    const google::protobuf::EnumDescriptor* type;
    int number;
    const char* text;
  } cases[] = {
      {&media, 0, "MEDIA_TYPE_PHOTO"},
      {&media, 2, "MEDIA_TYPE_LIVE_PHOTO"},
      {&media, 12, "12"},
      {&media, -1, "-1"},
      {&permission, 2, "FULL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnumText(*c.type, c.number), c.text) << c.number;
  }
  // The smallest int is written as a subtraction because 2147483648 does not fit an int before the
  // minus is applied.
  EXPECT_EQ(EnumText(static_cast<::protobuf::MediaType>(-2147483647 - 1)), "-2147483648");
}

}  // namespace
}  // namespace brendolax::protobuf
