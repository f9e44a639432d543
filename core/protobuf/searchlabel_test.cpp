/*
 * Pins the bytes of the search label record through one table, chiefly where an optional field set
 * to zero or false must differ from one left out.
 */
#include <gtest/gtest.h>

#include "core/protobuf/testing/wire_cases.h"
#include "sync/searchlabel.pb.h"

namespace brendolax::protobuf {
namespace {

using testing::ExpectWireCases;
using testing::WireCase;

TEST(SearchLabelWire, VisibilityAndPersonFieldsKeepPresence) {
  // The zeros for fields 3 and 4 are read-only because encoding would drop them. The picture id
  // 300 is 44 + 2*128, hence AC 02.
  const WireCase cases[] = {
      {"a hidden person writes visible false", "type: 10 visible: false", "08 0A 30 00"},
      {"a label that is not shown writes the same field", "type: 1 visible: false", "08 01 30 00"},
      {"a person without visible leaves it absent", "type: 10 value: \"Anna\"",
       "08 0A 12 04 41 6E 6E 61"},
      {"a label's zero language and rank are not written", "type: 1 value: \"Wien\" visible: true",
       "08 01 12 04 57 69 65 6E 30 01"},
      {"plain zeros on the wire read as defaults", "", "18 00 20 00", true},
      {"a merge into person 0 is written", "type: 10 mergedWith: 0", "08 0A 28 00"},
      {"a person's picture", "type: 10 thumbnailId: 300", "08 0A 38 AC 02"},
      {"a type the list does not name is kept", "type: 11", "08 0B"},
  };
  ExpectWireCases<::protobuf::SearchLabelSync>(cases);
}

}  // namespace
}  // namespace brendolax::protobuf
