/*
 * Converts a medium's metadata between stored bytes and decoded record through api::Codec(), and
 * renders a medium as text.
 */
#include "core/db/queries/medium.h"

#include "core/api/metadata_codec.h"
#include "core/base/format.h"

namespace brendolax::db {

base::Result<std::optional<api::MediaMetaData>> Medium::GetMetaData() const {
  if (!meta_data) return std::optional<api::MediaMetaData>();
  // A decoding failure is returned as an error, never as an empty optional.
  return std::optional<api::MediaMetaData>(BX_TRY(api::Codec().Decode(*meta_data)));
}

std::string Medium::String() const {
  if (remote_id) return base::Sprintf("id: %d, remoteId: %s, name: %s", id, *remote_id, file_name);
  return base::Sprintf("id: %d, remoteId: nil, name: %s", id, file_name);
}

base::Result<Bytes> EncodeMetaData(const api::MediaMetaData& record) {
  return api::Codec().Encode(record);
}

}  // namespace brendolax::db
