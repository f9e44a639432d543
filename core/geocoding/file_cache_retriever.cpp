/*
 * Checks the geohash, then lets the cell file store find the bytes while this code supplies the
 * decoding and the wording of errors.
 */
#include "core/geocoding/file_cache_retriever.h"

#include "core/base/format.h"
#include "core/geocoding/cache_files.h"
#include "core/geocoding/geohash.h"

namespace brendolax::geocoding {

namespace {

constexpr std::string_view kTileFile = "location.pb";

base::Error Unchanged(base::Error e) { return e; }

}  // namespace

base::Result<std::shared_ptr<FileCacheRetriever>> NewCacheRetriever(
    std::string directory, std::string remote_base_url, std::shared_ptr<const TileClient> client,
    std::shared_ptr<const GeoHashDataCodec> codec) {
  BX_TRY(CreateFolders(directory));
  // The constructor is private and open to this friend only, so make_shared could not call it.
  return std::shared_ptr<FileCacheRetriever>(new FileCacheRetriever(
      std::move(directory), std::move(remote_base_url), std::move(client), std::move(codec)));
}

bool FileCacheRetriever::GeoHashDataInCache(std::string_view geohash) const {
  // The check comes first because the text becomes part of a path.
  return IsGeohash(geohash) && files_.Known(geohash, kTileFile);
}

base::Result<TileRef> FileCacheRetriever::GetGeoHashData(const base::Context& ctx,
                                                         std::string_view geohash,
                                                         std::span<const std::string>) const {
  if (!IsGeohash(geohash)) return base::Errorf("invalid geohash %q", geohash);
  // The callbacks hold geohash by reference, which is enough because they are used only during
  // this call.
  const CellFileErrors errors{
      .read = Unchanged,
      .fetch =
          [&](base::Error e) {
            return base::Errorf("could not retrieve geohash data for geoHash %s: %w", geohash, e);
          },
      .status =
          [](int status) {
            // The distinct error lets callers recognise a missing tile with Is instead of
            // comparing texts.
            if (status == 404) return ErrTileMissing();
            return base::Errorf("invalid status code: %d", status);
          },
      .create_folder = Unchanged,
      .write = Unchanged,
  };
  TileRef tile;
  BX_TRY(files_.Load(
      ctx, geohash, kTileFile,
      [&](std::string_view bytes) -> base::Result<> {
        if (bytes.empty()) return base::Errorf("empty tile for geoHash %s", geohash);
        // A decoding error leaves the lambda here and becomes the result of Load, so tile is
        // returned only after it was set.
        tile = std::make_shared<const GeoHashData>(BX_TRY(codec_->Decode(bytes)));
        return base::Ok();
      },
      errors));
  return tile;
}

}  // namespace brendolax::geocoding
