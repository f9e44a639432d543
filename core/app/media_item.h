// One medium as shells and the grid and desktop-sync observers see it, and the mapping
// of a media row to it.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/i18n/translations.h"

namespace brendolax::app {

struct MediaItem {
  int64_t id = 0;
  int64_t type = 0;        // 0 photo, 1 video, 2 live or motion photo
  std::string grid_group;  // "March 2024": the capture month, translated, and year
  std::string timestamp;   // the capture time in RFC 3339, up to nine fraction digits
  std::string url;
  int64_t order = 0;     // the row's sort key
  int64_t state = 0;     // the upload state
  std::string duration;  // "62:05" for a video with a known length, else empty
  std::string error_message;
  int64_t error_count = 0;
  std::string name;  // the file name
  bool liked = false;
  bool hidden = false;
  int64_t size = 0;             // local size in bytes, 0 when not stored
  std::string local_reference;  // empty when the medium is not on this device
  bool owned_by_me = false;

  friend bool operator==(const MediaItem&, const MediaItem&) = default;
};

// The item of `medium` with `url` as its address. It is the user's own when it has no
// owner or `account_id` (0: none known) owns it. Fails only for a video whose metadata
// does not decode: "failed to get video metadata id: %d: %w".
base::Result<MediaItem> MapMedium(const i18n::Translations& translations, std::string url,
                                  int64_t account_id, const db::Medium& medium);

}  // namespace brendolax::app
