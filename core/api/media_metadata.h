// The metadata record of one medium as the program holds it: what the service must
// never see in plain. Its bytes (metadata_codec.h) are kept in the medium's row and
// travel sealed with the medium's key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/api/id.h"
#include "core/api/wire_enums.h"
#include "core/base/time.h"
#include "core/crypto/bytes.h"

namespace brendolax::api {

struct GpsCoordinates {
  double latitude = 0;  // degrees
  double longitude = 0;

  friend bool operator==(const GpsCoordinates&, const GpsCoordinates&) = default;
};

struct DeviceInfo {
  std::string maker;
  std::string model;

  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

struct PhotoMetaData {
  uint16_t iso_speed = 0;
  float exposure_time = 0;
  float focal_length = 0;
  float aperture = 0;

  friend bool operator==(const PhotoMetaData&, const PhotoMetaData&) = default;
};

struct VideoMetaData {
  float duration_in_seconds = 0;
  float fps = 0;
  uint64_t bitrate = 0;

  friend bool operator==(const VideoMetaData&, const VideoMetaData&) = default;
};

// One face found in the medium.
struct FaceEmbedding {
  std::vector<float> embedding;  // 128 values when carried
  int64_t model = 0;             // negative: the vector is not carried
  int64_t representation = 0;    // 0 the file as imported, 1 the "1920le" web image
  float top_left_x = 0;          // the box, relative to the image
  float top_left_y = 0;
  float width = 0;
  float height = 0;
  std::optional<ID> cluster_id;          // the person the face belongs to
  int64_t id = 0;                        // the face's synchronisation identifier
  std::vector<ID> excluded_cluster_ids;  // persons it must not be assigned to
  bool is_core_point = false;

  friend bool operator==(const FaceEmbedding&, const FaceEmbedding&) = default;
};

struct MediaMetaData {
  MediaType media_type = MediaType::kPhoto;
  std::string name;  // file name
  uint32_t file_size = 0;
  int64_t height = 0;  // pixels
  int64_t width = 0;
  std::optional<GpsCoordinates> gps_coords;
  std::optional<DeviceInfo> device;
  base::Time timestamp;                    // capture time; the zero time when there is none
  std::optional<uint64_t> xxh3_hash;       // of the file as imported
  std::optional<crypto::Bytes> sha1_hash;  // of the file as imported
  std::optional<PhotoMetaData> photo_meta_data;
  std::optional<VideoMetaData> video_meta_data;
  std::vector<ID> search_labels;
  std::optional<std::string> description;
  std::vector<FaceEmbedding> face_embeddings;

  // Width over height as 32-bit floats; 0 when either is 0, since JSON can carry no
  // infinity or not-a-number and the service would refuse the medium.
  float AspectRatio() const;

  // A multi-line text for logs and table dumps; faces are left out.
  std::string String() const;

  // Times compare as instants, whatever their offsets.
  friend bool operator==(const MediaMetaData&, const MediaMetaData&) = default;
};

}  // namespace brendolax::api
