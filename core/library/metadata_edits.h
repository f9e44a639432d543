// Edits of a medium's metadata record: its description, its capture time and
// its GPS position (set or removed). Each edit is one transaction of the
// repository that rewrites the record and marks the row dirty; a time or
// position edit also retires the medium's time or location labels. A successful
// edit requests a sync, which sends the new record. Media of received shares
// are never changed: their edits fail and leave their labels as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/error.h"
#include "core/library/library_services.h"

namespace brendolax::library {

// The longest description in bytes, after trimming.
inline constexpr size_t kMaxDescriptionBytes = 2000;

class MetadataEdits {
 public:
  explicit MetadataEdits(const LibraryServices &parts) : parts_(parts) {}

  // Trimmed of white space; empty removes the description. Over
  // kMaxDescriptionBytes: "description exceeds maximum length", nothing
  // changed.
  base::Result<> UpdateMediaDescription(int64_t id, std::string_view text);
  // Whole seconds since 1970-01-01 UTC, stored in UTC.
  base::Result<> UpdateMediaTimestamp(int64_t id, int64_t unix_seconds);
  // A latitude outside -90 to 90 or a longitude outside -180 to 180 (NaN
  // included) is logged and changes nothing; the call still succeeds.
  base::Result<> UpdateMediaGPS(int64_t id, double latitude, double longitude);
  base::Result<> RemoveMediaGPS(int64_t id);

 private:
  // Runs the timed edit and requests a sync when it succeeded.
  template <class Edit>
  base::Result<> Run(std::string_view name, Edit &&edit);

  LibraryServices parts_;
};

}  // namespace brendolax::library
