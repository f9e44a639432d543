// The value sets the repository's callers share: upload states and media types of a
// media row, the retry limit of uploads, the backup mode and the grid grouping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/queries/medium.h"

namespace brendolax::db {

// The state column of a media row. The values -4 to -2 are never stored: the upload
// path reports them to observers while it prepares, sends and confirms a medium.
using UploadState = int64_t;
inline constexpr UploadState kUploadStateIgnored = -6;
inline constexpr UploadState kUploadStatePending = -5;
inline constexpr UploadState kUploadStateProcessing = -4;
inline constexpr UploadState kUploadStateUploading = -3;
inline constexpr UploadState kUploadStateConfirming = -2;
inline constexpr UploadState kUploadStateUploaded = 1;
inline constexpr UploadState kUploadStateTrashed = 2;
inline constexpr UploadState kUploadStateTombstone = 3;

// The type column of a media row.
inline constexpr int64_t kMediaTypePhoto = 0;
inline constexpr int64_t kMediaTypeVideo = 1;
inline constexpr int64_t kMediaTypeLivePhoto = 2;

// A queued medium that failed this many times is left out of the upload passes until
// the errors are reset.
inline constexpr int64_t kUploadRetryLimit = 3;

// "manual": newly found media wait as ignored; any other mode queues them.
using BackupMode = std::string;
inline constexpr std::string_view kBackupModeManual = "manual";
inline constexpr std::string_view kBackupModeAll = "all";

// How the timeline grid is cut into sections.
using GridGrouping = std::string;
inline constexpr std::string_view kGridGroupingDay = "day";
inline constexpr std::string_view kGridGroupingWeek = "week";
inline constexpr std::string_view kGridGroupingMonth = "month";

// The status text of a watched folder: "NEW" when added, then whatever its caller stores.
using SyncDirectoryStatus = std::string;

struct MediaCount {
  int64_t photos = 0;
  int64_t videos = 0;
  int64_t live_photos = 0;

  friend bool operator==(const MediaCount&, const MediaCount&) = default;
};

// The counts shown as sync statistics: uploaded media by type, and the queued media the
// upload passes will still take.
struct SyncStats : MediaCount {
  int64_t not_uploaded = 0;

  friend bool operator==(const SyncStats&, const SyncStats&) = default;
};

// What the duplicate rule found: the rows that already carry the hash, and whether the
// hash is now the medium's own.
struct DuplicateCheck {
  std::vector<Medium> duplicates;
  bool stored = false;
};

// The columns the bulk edits of media may set; a fixed set, so that no text from outside
// ever becomes part of the statement.
enum class BulkMediaColumn { kLiked, kHidden, kState };

}  // namespace brendolax::db
