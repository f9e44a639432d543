// The plain records that cross the platform seam. Their fields are public so that a host
// written in another language can fill and read them; lists cross wrapped in a record
// with Get and Size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/time.h"

namespace brendolax::platform {

// Media type numbers of LocalMediaItem::Type.
inline constexpr int kMediaTypePhoto = 0;
inline constexpr int kMediaTypeVideo = 1;
inline constexpr int kMediaTypeLiveOrMotionPhoto = 2;

// One media file that the host offers.
struct LocalMediaItem {
  // The host's reference: on the desktop the file's path, or for a member of a zip
  // archive the archive's path, "/" and the member's name; on phones the host's own id.
  std::string LocalReference;
  int Type = kMediaTypePhoto;  // 0 photo, 1 video, 2 live or motion photo (-1 neither)
  std::string Name;
  std::string Collection;  // album or folder; empty when none
  std::string DateAdded;   // RFC 3339; empty when the host has none
  std::string MimeType;
  int64_t Size = 0;
  bool Liked = false;
  int Width = 0;  // 0 when the host has none
  int Height = 0;
  double GPSLatitude = 0;  // 0 when the host has none
  double GPSLongitude = 0;
  std::string Camera;

  // The SHA-1 of the file at LocalReference; empty when it cannot be read.
  std::vector<uint8_t> Sha1() const;
};

// The pixel size of an image.
struct Dimensions {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

class IntegerList {
 public:
  explicit IntegerList(std::vector<int64_t> values) : values_(std::move(values)) {}

  int64_t Size() const { return static_cast<int64_t>(values_.size()); }
  // The integer at `index`, or 0 outside 0 .. Size() - 1.
  int64_t Get(int64_t index) const {
    return index >= 0 && index < Size() ? values_[static_cast<size_t>(index)] : 0;
  }

 private:
  std::vector<int64_t> values_;
};

inline IntegerList NewIntegerList(std::vector<int64_t> values) {
  return IntegerList(std::move(values));
}

// One watched folder as the host knows it.
struct SyncDirectory {
  int64_t ID = 0;  // the sync-folder row
  std::string Path;
  std::optional<base::Time> LastScan;  // absent until the folder's first completed scan
  // For a folder that is a mount point, the device it was on when a scan first found
  // something in it; absent until then. On its parent's device now, it is a drive that is
  // not mounted.
  std::optional<uint64_t> Device;

  // "{ID: 3, Path: /p, LastScan: 2026-01-02T03:04:05Z}" ("never" when absent), for logs.
  std::string String() const;
};

}  // namespace brendolax::platform
