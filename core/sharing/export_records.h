// What an export reports, and the estimate of its size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brendolax::sharing {

struct DownloadReport {
  // Every file this run wrote, full-size files and video parts, as their
  // downloads ended.
  std::vector<std::string> downloaded_paths;
  // Local ids of the media whose full-size file this run wrote.
  std::vector<int64_t> downloaded_ids;
  // A local id once for its failed full-size file and once for each failed
  // video part.
  std::vector<int64_t> failed_ids;
};

// The estimate of an export (the name is spelled so in the shells' interface).
struct ExportRepost {
  int64_t videos = 0;
  int64_t photos = 0;
  int64_t live_photos = 0;
  int64_t photos_bytes = 0;
  int64_t videos_bytes = 0;
  int64_t live_photos_bytes = 0;

  friend bool operator==(const ExportRepost&, const ExportRepost&) = default;
};

}  // namespace brendolax::sharing
