// The records of media: a medium as the service keeps it, the media sync stream,
// upload creation and confirmation, local changes, trash and the repair of media
// uploaded through share links.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/api/default_fields.h"
#include "core/api/id.h"
#include "core/api/wire_enums.h"
#include "core/api/wire_fields.h"
#include "core/base/time.h"

namespace brendolax::api {

using wire::Bytes;

struct Media {
  DefaultFields<MediaStatus> default_fields;
  MediaType type{};
  int64_t timestamp = 0;  // not read: the capture time travels in the sealed metadata
  float aspect_ratio = 0;
  std::optional<Bytes> cry_meta;  // the metadata record sealed with the medium key
  ID created_by;
  bool liked = false;
  bool hidden = false;

  static constexpr auto Fields() {
    using R = Media;
    return std::tuple{wire::Embed(&R::default_fields),     wire::OmitEmpty("ty", &R::type),
                      wire::OmitEmpty("t", &R::timestamp), wire::Key("a", &R::aspect_ratio),
                      wire::OmitEmpty("m", &R::cry_meta),  wire::OmitEmpty("by", &R::created_by),
                      wire::OmitEmpty("li", &R::liked),    wire::OmitEmpty("hi", &R::hidden)};
  }
};

// One item of the media sync stream.
struct MediaWithKey {
  Media media;
  std::optional<Bytes> cry_key;  // the medium key sealed with the default collection key

  static constexpr auto Fields() {
    return std::tuple{wire::Embed(&MediaWithKey::media), wire::Key("k", &MediaWithKey::cry_key)};
  }
};

// Representation name ("orig", "1920le", "250h", "150sq", "live_orig", "live_web") to
// the size of its sealed upload (plain size plus 28).
using UploadSizes = std::map<std::string, int64_t>;

// A photo or a live or motion photo.
struct CreateMediaRequest {
  int64_t meta_data_format = 0;
  ID collection_id;
  std::optional<Bytes> cry_meta;
  std::optional<Bytes> cry_key;
  MediaType type{};
  UploadSizes upload_sizes;
  float aspect_ratio = 0;
  base::Time timestamp;  // capture time
  int16_t format = 0;    // live photo without a separate "live_orig" part: 1
  bool liked = false;
  bool hidden = false;

  static constexpr auto Fields() {
    using R = CreateMediaRequest;
    return std::tuple{wire::OmitEmpty("mf", &R::meta_data_format),
                      wire::Key("collectionId", &R::collection_id),
                      wire::Key("cryMeta", &R::cry_meta),
                      wire::Key("cryKey", &R::cry_key),
                      wire::Key("type", &R::type),
                      wire::Key("uploadSizes", &R::upload_sizes),
                      wire::Key("aspectRatio", &R::aspect_ratio),
                      wire::Key("timestamp", &R::timestamp),
                      wire::Key("format", &R::format),
                      wire::Key("liked", &R::liked),
                      wire::Key("hidden", &R::hidden)};
  }
};

struct CreateMediaResponse {
  Media media;
  std::map<std::string, std::string> upload_urls;  // representation to upload address
  bool use_xxh3_checksum_header = false;

  static constexpr auto Fields() {
    using R = CreateMediaResponse;
    return std::tuple{wire::Embed(&R::media), wire::Key("UploadUrls", &R::upload_urls),
                      wire::OmitEmpty("useXxh3ChecksumHeader", &R::use_xxh3_checksum_header)};
  }
};

struct Segment {
  int64_t size = 0;      // sealed size in bytes (plain plus 28)
  int64_t duration = 0;  // milliseconds
  std::string path;      // the local segment file, kept for the upload; never sent

  // "invalid segment size %d" (0 to 1 GiB), "invalid segment duration %d".
  base::Result<> Validate() const;

  static constexpr auto Fields() {
    return std::tuple{wire::Key("s", &Segment::size), wire::Key("d", &Segment::duration)};
  }
};

// Video representation to its segments, in order.
using Chunks = std::map<std::string, std::vector<Segment>>;

// "invalid video representation '%s'" for a name other than "orig" and "1920le", or
// the first failing segment.
base::Result<> ValidateChunks(const Chunks& chunks);

struct Preview {
  UploadSizes upload_sizes;  // the still images of a video

  static constexpr auto Fields() {
    return std::tuple{wire::Key("uploadSizes", &Preview::upload_sizes)};
  }
};

struct CreateVideoRequest {
  int64_t meta_data_format = 0;
  ID collection_id;
  Preview preview;
  std::optional<Bytes> cry_meta;
  std::optional<Bytes> cry_key;
  Chunks chunks;
  float aspect_ratio = 0;
  base::Time timestamp;
  MediaType type = MediaType::kVideo;
  int16_t format = 2;
  bool hidden = false;
  bool liked = false;

  static constexpr auto Fields() {
    using R = CreateVideoRequest;
    return std::tuple{wire::OmitEmpty("mf", &R::meta_data_format),
                      wire::Key("collectionId", &R::collection_id),
                      wire::Key("preview", &R::preview),
                      wire::Key("cryMeta", &R::cry_meta),
                      wire::Key("cryKey", &R::cry_key),
                      wire::Key("chunks", &R::chunks),
                      wire::Key("aspectRatio", &R::aspect_ratio),
                      wire::Key("timestamp", &R::timestamp),
                      wire::Key("type", &R::type),
                      wire::Key("format", &R::format),
                      wire::Key("hidden", &R::hidden),
                      wire::Key("liked", &R::liked)};
  }
};

struct VideoUploadUrls {
  std::map<std::string, std::string> preview;              // still image to address
  std::map<std::string, std::vector<std::string>> chunks;  // segment addresses in order

  static constexpr auto Fields() {
    return std::tuple{wire::Key("Preview", &VideoUploadUrls::preview),
                      wire::Key("Chunks", &VideoUploadUrls::chunks)};
  }
};

struct CreateVideoResponse {
  Media media;
  VideoUploadUrls upload_urls;
  bool use_xxh3_checksum_header = false;

  static constexpr auto Fields() {
    using R = CreateVideoResponse;
    return std::tuple{wire::Embed(&R::media), wire::Key("uploadUrls", &R::upload_urls),
                      wire::OmitEmpty("useXxh3ChecksumHeader", &R::use_xxh3_checksum_header)};
  }
};

struct ConfirmUploadRequest {
  // Storage key of each uploaded object to the XXH3 checksum of its sealed bytes.
  std::map<std::string, uint64_t> checksums;

  static constexpr auto Fields() {
    return std::tuple{wire::OmitEmpty("checksums", &ConfirmUploadRequest::checksums)};
  }
};

struct TrashMediasRequest {
  std::vector<ID> media_ids;

  static constexpr auto Fields() {
    return std::tuple{wire::Key("mediaIds", &TrashMediasRequest::media_ids)};
  }
};

// One local change of a medium.
struct PushMediaRequestItem {
  ID media_id;
  MediaStatus status{};
  std::optional<Bytes> cry_meta;
  bool liked = false;
  bool hidden = false;
  int16_t version = 0;
  std::optional<base::Time> timestamp;  // the local row's change time

  static constexpr auto Fields() {
    using R = PushMediaRequestItem;
    return std::tuple{wire::Key("mediaId", &R::media_id),
                      wire::Key("status", &R::status),
                      wire::Key("cryMeta", &R::cry_meta),
                      wire::Key("liked", &R::liked),
                      wire::Key("hidden", &R::hidden),
                      wire::Key("version", &R::version),
                      wire::OmitEmpty("timestamp", &R::timestamp)};
  }
};

// The media whose pushed change the service did not take.
using PushMediaConflictResponse = std::vector<Media>;

// A medium uploaded through a share link that still lacks a key under the default
// collection.
struct AnonymousUpload {
  ID media_id;
  std::optional<Bytes> cry_key;         // sealed with the collection key below
  ID collection_id;                     // the collection it was uploaded into
  std::optional<Bytes> collection_key;  // that key sealed with the index key

  static constexpr auto Fields() {
    using R = AnonymousUpload;
    return std::tuple{wire::OmitEmpty("i", &R::media_id), wire::Key("k", &R::cry_key),
                      wire::OmitEmpty("ci", &R::collection_id),
                      wire::OmitEmpty("ck", &R::collection_key)};
  }
};

struct MediaAddDefaultKeyRequestItem {
  ID media_id;
  std::optional<Bytes> cry_key;  // sealed with the default collection key

  static constexpr auto Fields() {
    return std::tuple{wire::Key("mediaId", &MediaAddDefaultKeyRequestItem::media_id),
                      wire::Key("cryKey", &MediaAddDefaultKeyRequestItem::cry_key)};
  }
};

using MediaAddDefaultKeyRequest = std::vector<MediaAddDefaultKeyRequestItem>;

}  // namespace brendolax::api
