/*
 * Decodes the JSON text of an album's metadata file into its name and creation time.
 */
#include "core/takeout/album_info.h"

#include "core/takeout/names.h"
#include "core/utils/text/json_keys.h"

namespace brendolax::takeout {

base::Time TimeObjectTime(std::string_view timestamp) {
  const std::optional<int64_t> seconds = utils::ParseDecimal(timestamp);
  if (!seconds || *seconds == 0) return {};
  return base::Time::FromUnix(*seconds).Local();
}

base::Result<AlbumInfo> DecodeAlbumInfo(std::string_view text) {
  const nlohmann::json album = BX_TRY(utils::ParseJson(text));
  // A JSON null gets past this check; arrays, numbers and strings do not.
  if (!album.is_object() && !album.is_null()) return base::Error("album metadata is not an object");
  AlbumInfo info;
  info.name = BX_TRY(utils::StringKey(album, "title")).value_or("");
  // An album without a date keeps the creation time AlbumInfo starts with.
  if (const nlohmann::json* date = BX_TRY(utils::ObjectKey(album, "date"))) {
    info.creation_time = TimeObjectTime(BX_TRY(utils::StringKey(*date, "timestamp")).value_or(""));
  }
  return info;
}

}  // namespace brendolax::takeout
