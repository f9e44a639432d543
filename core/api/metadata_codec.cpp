/*
 * Turns a media metadata record into serialized protobuf bytes and back. Encode fills one message
 * field by field, with one helper for the time and one for the faces, and serializes it last;
 * Decode parses first and then mirrors those steps. Optional parts are written only when the
 * record holds them and read only when the message has them, so absent and empty or zero stay
 * distinct. The trip is not exact for every record: names, times, coordinates and sizes can come
 * back changed.
 */
#include "core/api/metadata_codec.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/base/unicode.h"
#include "core/protobuf/wire.h"
#include "core/utils/text/file_name.h"

namespace brendolax::api {

namespace {

namespace pb = ::protobuf;

// A face whose model number is negative carries no vector; it reads back with this
// many zeros.
constexpr size_t kEmbeddingSize = 128;

// The largest count EncodeTimeInfo writes: the span in nanoseconds saturates at the
// signed 64-bit limit. Decoding clamps to it, so that no stored value leaves the
// calendar's range.
constexpr int64_t kMaxSecondsSinceEpoch = std::numeric_limits<int64_t>::max() / 1'000'000'000;

// The span from the epoch in signed 64-bit nanoseconds, saturated at both ends.
int64_t NanosSinceEpoch(const base::Time& time) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const int64_t seconds = time.Unix() - Epoch().Unix();
  // Tested before the multiplication below, which would overflow: the limit is 9223372036 whole
  // seconds either way.
  if (seconds > kMax / 1'000'000'000) return kMax;
  if (seconds < kMin / 1'000'000'000) return kMin;
  const int64_t whole = seconds * 1'000'000'000;
  // At 9223372036 seconds only 854775807 ns of room remain, so a fraction of 0.9 s would overflow
  // the sum.
  if (whole > kMax - time.Nanosecond()) return kMax;
  return whole + time.Nanosecond();
}

pb::FaceEmbedding EncodeFace(const FaceEmbedding& face) {
  pb::FaceEmbedding out;
  // A vector held by a face with a negative model is dropped here, because DecodeFace would not
  // read it.
  if (face.model >= 0) out.mutable_embedding()->Add(face.embedding.begin(), face.embedding.end());
  out.set_model(static_cast<int32_t>(face.model));
  out.set_representationtype(
      static_cast<pb::RepresentationType>(static_cast<int32_t>(face.representation)));
  out.set_topleftx(face.top_left_x);
  out.set_toplefty(face.top_left_y);
  out.set_width(face.width);
  out.set_height(face.height);
  // Left unset for a face without a cluster, so that it does not read back as cluster 0.
  if (face.cluster_id) out.set_clusterid(face.cluster_id->Value());
  out.set_syncid(face.id);
  for (const ID& excluded : face.excluded_cluster_ids) out.add_excludedclusterids(excluded.Value());
  out.set_iscorepoint(face.is_core_point);
  return out;
}

FaceEmbedding DecodeFace(const pb::FaceEmbedding& face) {
  FaceEmbedding out;
  out.model = face.model();
  // The model's sign decides, not the message's vector: values sent with a negative model are
  // ignored. Otherwise the length is taken as it comes, 128 or not.
  if (out.model < 0) {
    out.embedding.assign(kEmbeddingSize, 0.0f);
  } else {
    out.embedding.assign(face.embedding().begin(), face.embedding().end());
  }
  out.representation = face.representationtype();
  out.top_left_x = face.topleftx();
  out.top_left_y = face.toplefty();
  out.width = face.width();
  out.height = face.height();
  if (face.has_clusterid()) out.cluster_id = ID(face.clusterid());
  out.id = face.syncid();
  for (const int64_t excluded : face.excludedclusterids()) {
    out.excluded_cluster_ids.emplace_back(excluded);
  }
  out.is_core_point = face.iscorepoint();
  return out;
}

}  // namespace

std::optional<pb::TimeInfo> EncodeTimeInfo(const base::Time& time) {
  // The year is taken in the time's own zone, so 1900-01-01T00:30+01:00 passes although it is
  // 1899-12-31T23:30 in UTC; the clamp to 0 below deals with it.
  if (time.IsZero() || time.Civil().year < 1900) return std::nullopt;
  pb::TimeInfo info;
  info.set_secondsutcoffset(time.OffsetSeconds());
  // Whole seconds and the fraction apart, then truncated: the form every client writes.
  const int64_t nanos = NanosSinceEpoch(time);
  // For 10:00:00.9 UTC on 2021-06-01 this gives 3831530400.9, which the cast cuts to 3831530400.
  const double seconds =
      static_cast<double>(nanos / 1'000'000'000) + static_cast<double>(nanos % 1'000'000'000) / 1e9;
  // Converting a negative double such as -1800 to an unsigned type is undefined in C++, so the
  // test comes first.
  info.set_secondssinceepochutc(seconds <= 0 ? 0 : static_cast<uint64_t>(seconds));
  return info;
}

base::Time DecodeTimeInfo(const pb::TimeInfo* info) {
  if (!info) return base::Time();
  // Compared as unsigned before the cast: UINT64_MAX becomes 9223372036 here, where casting first
  // would make it -1.
  const auto seconds =
      static_cast<int64_t>(std::min<uint64_t>(info->secondssinceepochutc(), kMaxSecondsSinceEpoch));
  const int32_t offset = info->secondsutcoffset();
  return base::Time::FromUnix(Epoch().Unix() + seconds, 0,
                              base::IsRepresentableOffset(offset) ? offset : 0);
}

base::Result<crypto::Bytes> Codec::Encode(const MediaMetaData& record) const {
  pb::MediaMetaData message;
  message.set_type(static_cast<pb::MediaType>(record.media_type));
  // The parser refuses a name that is not UTF-8, so writing one unchanged would give bytes that
  // Decode cannot read.
  message.set_filename(base::ValidUtf8(record.name));
  message.set_sizeinbytes(record.file_size);
  // Only the low 32 bits survive: a width of 2^32 + 5 is stored as 5, while -1 stays -1.
  message.set_width(static_cast<int32_t>(record.width));
  message.set_height(static_cast<int32_t>(record.height));
  // Without an encodable time the sub-message stays absent, which Decode turns into the zero time.
  if (auto time = EncodeTimeInfo(record.timestamp)) *message.mutable_timeinfo() = *time;
  if (record.device) {
    message.mutable_deviceinfo()->set_maker(base::ValidUtf8(record.device->maker));
    message.mutable_deviceinfo()->set_model(base::ValidUtf8(record.device->model));
  }
  if (record.gps_coords) {
    // Stored as 32-bit floats, so 48.208176 reads back as 48.20817565917969.
    message.mutable_gps()->set_lat(static_cast<float>(record.gps_coords->latitude));
    message.mutable_gps()->set_long_(static_cast<float>(record.gps_coords->longitude));
  }
  if (const auto& video = record.video_meta_data) {
    message.mutable_videodetails()->set_druationinseconds(video->duration_in_seconds);
    message.mutable_videodetails()->set_fps(video->fps);
    message.mutable_videodetails()->set_bitrate(video->bitrate);
  }
  if (const auto& photo = record.photo_meta_data) {
    message.mutable_photodetails()->set_isospeed(photo->iso_speed);
    message.mutable_photodetails()->set_exposuretime(photo->exposure_time);
    message.mutable_photodetails()->set_focallength(photo->focal_length);
    message.mutable_photodetails()->set_aperture(photo->aperture);
  }
  for (const ID& label : record.search_labels)
    message.add_searchlabels()->set_remoteid(label.Value());
  if (record.xxh3_hash) message.set_xxh3hash(*record.xxh3_hash);
  if (record.sha1_hash) message.set_sha1hash(crypto::ToString(*record.sha1_hash));
  for (const FaceEmbedding& face : record.face_embeddings) {
    *message.add_faceembeddings() = EncodeFace(face);
  }
  if (record.description) message.set_description(base::ValidUtf8(*record.description));
  const std::string bytes = BX_TRY(protobuf::Encode(message));
  return crypto::ToBytes(bytes);
}

base::Result<MediaMetaData> Codec::Decode(crypto::ByteView bytes) const {
  const auto message = BX_TRY(protobuf::Decode<pb::MediaMetaData>(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  MediaMetaData record;
  record.media_type = static_cast<MediaType>(message.type());
  // Path parts are cut here and not in Encode, so the message may hold "a/b/c.jpg" while the
  // record gets "c.jpg".
  record.name = utils::SanitizeFileName(message.filename());
  record.file_size = message.sizeinbytes();
  record.width = message.width();
  record.height = message.height();
  record.timestamp = DecodeTimeInfo(message.has_timeinfo() ? &message.timeinfo() : nullptr);
  if (message.has_deviceinfo()) {
    record.device = DeviceInfo{message.deviceinfo().maker(), message.deviceinfo().model()};
  }
  if (message.has_gps())
    record.gps_coords = GpsCoordinates{message.gps().lat(), message.gps().long_()};
  if (message.has_videodetails()) {
    const auto& video = message.videodetails();
    record.video_meta_data = VideoMetaData{video.druationinseconds(), video.fps(), video.bitrate()};
  }
  if (message.has_photodetails()) {
    const auto& photo = message.photodetails();
    // Keeps the low 16 bits of the ISO speed: 70000 becomes 4464.
    record.photo_meta_data =
        PhotoMetaData{static_cast<uint16_t>(photo.isospeed()), photo.exposuretime(),
                      photo.focallength(), photo.aperture()};
  }
  for (const auto& label : message.searchlabels())
    record.search_labels.emplace_back(label.remoteid());
  if (message.has_xxh3hash()) record.xxh3_hash = message.xxh3hash();
  if (message.has_sha1hash()) record.sha1_hash = crypto::ToBytes(message.sha1hash());
  for (const auto& face : message.faceembeddings())
    record.face_embeddings.push_back(DecodeFace(face));
  // Cleaned again because the parser accepts a description with invalid UTF-8.
  if (message.has_description()) record.description = base::ValidUtf8(message.description());
  return record;
}

}  // namespace brendolax::api
