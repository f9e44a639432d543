// What a device holds of a medium, as the sync tests over two devices compare it: its
// status, its liked and hidden flags, its metadata record without the labels, which
// travel in the record but follow a rule of their own, and the person of each face. The
// same content read from a row of this library and from a record of the service compares
// equal.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/api/media_metadata.h"
#include "core/api/media_records.h"
#include "core/api/testing/other_device.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"

namespace brendolax::sync::testing {

struct MediumContent {
  api::MediaStatus status = api::MediaStatus::kUploaded;
  bool liked = false;
  bool hidden = false;
  api::MediaMetaData meta;           // without labels and faces
  std::map<int64_t, int64_t> faces;  // the service id of each face's person, 0 for none

  // "trashed liked hidden description=… ts=… gps=… faces=id:person,…", the fields that
  // edits change.
  std::string String() const;
  friend bool operator==(const MediumContent&, const MediumContent&) = default;
};

// The content of a row with the faces of its record (the library keeps its own beside
// it); an error when its metadata record is missing or does not decode, or when its
// capture-time column disagrees with the record.
base::Result<MediumContent> ContentOfRow(const db::Medium& row);
// The content of the service's record, opened as `device` opens it.
base::Result<MediumContent> ContentOfRecord(const api::MediaWithKey& record,
                                            const api::testing::OtherDevice& device);

}  // namespace brendolax::sync::testing
