/*
 * Reads a medium from a library row or a service record into one comparable shape, and prints that
 * shape as a line for test messages. Both readers decode the metadata record with the same codec,
 * then split it: face ids and their persons go into a map, and the rest stays as metadata with
 * labels and faces emptied. The row's record is decoded as it stands, while the service's is
 * decrypted first with the key the given device derives. A failed step returns its error instead
 * of a partly filled content.
 */
#include "core/sync/testing/medium_content.h"

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::sync::testing {

namespace {

// The parameter is a copy, so the caller's metadata keeps its faces for PersonsOfFaces, which
// reads them afterwards.
api::MediaMetaData WithoutLabelsAndFaces(api::MediaMetaData meta) {
  meta.search_labels.clear();
  meta.face_embeddings.clear();
  return meta;
}

std::string_view StatusName(api::MediaStatus status) {
  switch (status) {
    case api::MediaStatus::kUploaded:
      return "uploaded";
    case api::MediaStatus::kTrashed:
      return "trashed";
    case api::MediaStatus::kDeleted:
      return "deleted";
    case api::MediaStatus::kUnknown:
      break;
  }
  return "unknown";
}

// The service id of each face's person, 0 for none.
std::map<int64_t, int64_t> PersonsOfFaces(const api::MediaMetaData& meta) {
  std::map<int64_t, int64_t> faces;
  for (const api::FaceEmbedding& face : meta.face_embeddings) {
    // Keying by face id makes the order of the faces irrelevant to equality: face 7 without a
    // person and face 3 of person 12 give {3:12, 7:0}. A repeated id keeps its last entry.
    faces[face.id] = face.cluster_id.value_or(api::ID(0)).Value();
  }
  return faces;
}

}  // namespace

std::string MediumContent::String() const {
  std::string text(StatusName(status));
  if (liked) text += " liked";
  if (hidden) text += " hidden";
  text += " description=" + meta.description.value_or("-");
  text += " ts=" + (meta.timestamp == base::Time() ? "-" : meta.timestamp.FormatRFC3339(3));
  // Equality looks at more than this text shows: latitudes 52.123401 and 52.123449 both print as
  // 52.1234 yet compare unequal.
  text += " gps=" + (meta.gps_coords ? base::Sprintf("%.4f,%.4f", meta.gps_coords->latitude,
                                                     meta.gps_coords->longitude)
                                     : std::string("-"));
  if (!faces.empty()) {
    text += " faces=";
    for (const auto& [face, person] : faces) {
      // Only the first entry follows a '=', since each later one follows a digit, so {3:12, 7:0}
      // prints as "3:12,7:0".
      text += base::Sprintf("%s%d:%d", text.back() == '=' ? "" : ",", face, person);
    }
  }
  return text;
}

base::Result<MediumContent> ContentOfRow(const db::Medium& row) {
  if (!row.meta_data) return base::Errorf("row %d has no metadata record", row.id);
  const api::MediaMetaData meta = BX_TRY(api::Codec().Decode(*row.meta_data));
  const std::optional<base::Time> ts = db::CaptureTime(row.ts);
  // Both times pass through CaptureTime, so they are compared in the same form, and a time present
  // on one side only is a mismatch too.
  if (ts != db::CaptureTime(meta.timestamp)) {
    return base::Errorf("row %d has the capture time %s beside %s in its record", row.id,
                        ts ? ts->FormatRFC3339(3) : "-", meta.timestamp.FormatRFC3339(3));
  }
  return MediumContent{.status = static_cast<api::MediaStatus>(row.state),
                       .liked = row.liked == 1,
                       .hidden = row.hidden == 1,
                       .meta = WithoutLabelsAndFaces(meta),
                       .faces = PersonsOfFaces(meta)};
}

base::Result<MediumContent> ContentOfRecord(const api::MediaWithKey& record,
                                            const api::testing::OtherDevice& device) {
  const crypto::Bytes key = device.MediumKey(record);
  // A record without cry_meta is passed on as an empty view, so the empty optional is never
  // dereferenced.
  const crypto::Bytes plain = BX_TRY(crypto::Decrypt(
      record.media.cry_meta ? crypto::ByteView(*record.media.cry_meta) : crypto::ByteView(), key));
  const api::MediaMetaData meta = BX_TRY(api::Codec().Decode(plain));
  return MediumContent{.status = record.media.default_fields.status,
                       .liked = record.media.liked,
                       .hidden = record.media.hidden,
                       .meta = WithoutLabelsAndFaces(meta),
                       .faces = PersonsOfFaces(meta)};
}

}  // namespace brendolax::sync::testing
