/*
 * Finds the sidecar that belongs to a medium's path and merges it into a metadata record in
 * memory. RaduSidecarPath only builds text and never looks at the disk; ApplyRaduSidecar checks
 * that the file is there, decodes it and then judges time, position and description apart, each
 * under its own rule.
 */
#include "core/sync/radu_sidecar.h"

#include <sys/stat.h>

#include "core/base/log.h"
#include "core/base/unicode.h"
#include "core/sync/radu_item.h"
#include "core/utils/text/json_file.h"

namespace brendolax::sync {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The text cut to at most `limit` bytes at the end of a whole character, so that the
// record stays valid UTF-8.
std::string_view CutAtCharacter(std::string_view text, size_t limit) {
  size_t end = 0;
  while (end < text.size()) {
    size_t size = 0;
    base::DecodeRune(text, end, size);
    // With a limit of 2000, an "a" followed by two-byte characters stops at 1 + 999 * 2 = 1999
    // bytes, because the next character would end at 2001.
    if (end + size > limit) break;
    end += size;
  }
  return text.substr(0, end);
}

}  // namespace

std::string RaduSidecarPath(std::string_view local_reference) {
  std::string_view path = local_reference;
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  std::string folder = slash == std::string_view::npos ? "."
                       : slash == 0                    ? "/"
                                                       : std::string(path.substr(0, slash));
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Both "" and "/" leave no name, so "." stands in and "" gives "./metadata/..json".
  if (name.empty()) name = ".";
  if (!folder.ends_with('/')) folder += '/';
  return folder + "metadata/" + std::string(name) + ".json";
}

void ApplyRaduSidecar(std::string_view local_reference, std::string_view name,
                      api::MediaMetaData& meta) {
  const std::string path = RaduSidecarPath(local_reference);
  if (!IsDirectory(path.substr(0, path.rfind('/')))) return;
  if (!Exists(path) || IsDirectory(path)) return;
  RaduMediaItem sidecar;
  // A failure does not return here: position and description may still use what did decode, and
  // only the time asks for a whole sidecar. After a file that is not JSON the item has its
  // defaults, which none of the rules below takes.
  const bool whole = utils::ParseJsonFromFile(path, sidecar).has_value();

  const base::Logger logger = base::DefaultLogger();
  const base::Time taken = sidecar.creation_time.ToTime();
  if (whole && !taken.IsZero() && (meta.timestamp.IsZero() || meta.timestamp > taken)) {
    logger.Debug("Using radu timestamp for " + std::string(name));
    meta.timestamp = taken;
  }
  const RaduGeoData& geo = sidecar.geo_data;
  // Zero is also what a coordinate keeps when it was absent or did not decode, so half a position
  // never reaches the record.
  if (!meta.gps_coords && geo.latitude != 0 && geo.longitude != 0) {
    logger.Debug("Using radu gps coordinates for " + std::string(name));
    meta.gps_coords = api::GpsCoordinates{geo.latitude, geo.longitude};
  }
  if (sidecar.description && !sidecar.description->empty()) {
    meta.description = std::string(CutAtCharacter(*sidecar.description, kMaxRaduDescriptionBytes));
  }
}

}  // namespace brendolax::sync
