// The metadata-edit area of the repository: the labels, faces, description, time and
// position written into a medium's metadata record. SetDescription, SetTimestamp and
// SetGPS take no repository lock: each runs one transaction and leaves waiting to the
// database.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/api/media_metadata.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/repo_core.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

// What the import of a local file found out, for its medium's metadata record.
struct MediaImportInfo {
  int64_t media_type = 0;
  std::string file_name;
  int64_t file_size = 0;  // the record keeps its low 32 bits
  int64_t height = 0;
  int64_t width = 0;
  std::optional<api::GpsCoordinates> gps;
  std::optional<api::DeviceInfo> device;
  std::optional<base::Time> ts;  // capture time
  uint64_t xxh3 = 0;
  Bytes sha1;
  std::optional<api::PhotoMetaData> photo;
  std::optional<api::VideoMetaData> video;
  std::optional<std::string> description;
  // The file's modification time as the import read it (nanoseconds since the epoch).
  std::optional<int64_t> local_mtime_ns;
};

class RepoMetadataEdits : public virtual RepoCore {
 public:
  // Writes the medium's pending label relations into its metadata record.
  base::Result<> SetSearchLabelsMetadata(const base::Context& ctx, int64_t id);
  // Writes the faces into the medium's metadata record and marks them clean, only while
  // every row still holds what the push read of it (person, exclusions, core flag);
  // otherwise writes nothing and fails with ErrChangedSinceRead(), so that the record
  // never carries a face as it was before a move made since.
  base::Result<> SetFaceEmbeddingMetadata(const base::Context& ctx, int64_t id,
                                          std::span<const api::FaceEmbedding> faces);
  base::Result<Medium> SetImportInfo(const base::Context& ctx, int64_t id,
                                     const MediaImportInfo& info);
  base::Result<> BulkUpdateMetadata(const base::Context& ctx, std::span<const int64_t> ids,
                                    const std::optional<base::Time>& ts,
                                    const std::optional<api::GpsCoordinates>& gps);
  base::Result<> PurgeTimeTagsForMedium(const base::Context& ctx, int64_t id);
  // An empty text removes the description.
  base::Result<> SetDescription(const base::Context& ctx, int64_t id, std::string_view text);
  base::Result<> SetTimestamp(const base::Context& ctx, int64_t id, const base::Time& ts);
  // Nothing removes the position.
  base::Result<> SetGPS(const base::Context& ctx, int64_t id,
                        const std::optional<api::GpsCoordinates>& gps);

 protected:
  ~RepoMetadataEdits() override = 0;
};

}  // namespace brendolax::db
