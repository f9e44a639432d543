/*
 * Checks the encoded form of the sync status and sheet command messages against fixed bytes, and
 * how an icon number that the enum does not declare is kept and then written as text.
 */
#include <gtest/gtest.h>

#include "core/protobuf/enum_text.h"
#include "core/protobuf/testing/wire_cases.h"
#include "core/protobuf/wire.h"
#include "dtos.pb.h"

namespace brendolax::protobuf {
namespace {

using testing::ExpectWireCases;
using testing::Unhex;
using testing::WireCase;

TEST(DtosWire, SyncSnapshotsWriteOnlyWhatIsNotDefault) {
  // A field at its default takes no bytes, so an idle snapshot is empty. The last case matters
  // when the other side knows newer icons: the number 7 must be kept, not dropped or turned into
  // 0.
  const WireCase cases[] = {
      {"an idle status line is empty", "", ""},
      {"a finished backup writes its line and icon only",
       "message: \"Backup complete\" icon: SYNC_ICON_FINISHED",
       "0A 0F 42 61 63 6B 75 70 20 63 6F 6D 70 6C 65 74 65 10 01"},
      {"a running sync with its last error",
       "icon: SYNC_ICON_WAITING remoteSyncInProgress: true last_error: \"x\"",
       "10 02 18 01 22 01 78"},
      {"an icon number the enum does not name survives", "icon: 7", "10 07"},
  };
  ExpectWireCases<::dto::SyncStateSnapshot>(cases);

  const WireCase commands[] = {
      {"a sheet command", "sheet_name: \"s\" param: \"p\" seq: 1", "0A 01 73 12 01 70 18 01"},
  };
  ExpectWireCases<::dto::SheetCommand>(commands);
}

TEST(DtosWire, AnUnnamedIconNumberIsWrittenAsItsDigits) {
  // Starts from bytes, as an unnamed number would arrive from outside, and the declared icon below
  // gives the contrast.
  const auto snapshot = Decode<::dto::SyncStateSnapshot>(Unhex("10 07"));
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(EnumText(snapshot->icon()), "7");
  EXPECT_EQ(EnumText(::dto::SYNC_ICON_IN_PROGRESS), "SYNC_ICON_IN_PROGRESS");
}

}  // namespace
}  // namespace brendolax::protobuf
