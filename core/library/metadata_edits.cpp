/*
 * Applies single edits to a medium's metadata record through the repository and requests a sync
 * after each stored change. An edit logs its arguments, then does its write inside a timed block.
 * A failed write leaves that block early with its error, so no sync is requested.
 */
#include "core/library/metadata_edits.h"

#include "core/base/time.h"
#include "core/base/unicode_text.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {

// The order matters: BX_TRY returns on a failed edit before start_sync is reached. The template
// can be defined here because its callers are all in this file.
template <class Edit>
base::Result<> MetadataEdits::Run(std::string_view name, Edit &&edit) {
  return utils::MeasureDurationE(parts_.logger, name, [&]() -> base::Result<> {
    BX_TRY(edit(base::Context::Background()));
    parts_.start_sync();
    return base::Ok();
  });
}

base::Result<> MetadataEdits::UpdateMediaDescription(int64_t id, std::string_view text) {
  const std::string_view trimmed = base::TrimUnicodeSpace(text);
  // The limit counts bytes, not letters: 1000 two-byte umlauts just fit. `trimmed` is a view into
  // `text`, so it must be used before the call returns.
  if (trimmed.size() > kMaxDescriptionBytes) {
    return base::Error("description exceeds maximum length");
  }
  parts_.logger.Debug("UpdateMediaDescription", "id", id);
  return Run("UpdateMediaDescription", [&](const base::Context &ctx) {
    return parts_.repo.SetDescription(ctx, id, trimmed);
  });
}

base::Result<> MetadataEdits::UpdateMediaTimestamp(int64_t id, int64_t unix_seconds) {
  parts_.logger.Debug("UpdateMediaTimestamp", "id", id, "timestamp", unix_seconds);
  return Run("UpdateMediaTimestamp", [&](const base::Context &ctx) {
    return parts_.repo.SetTimestamp(ctx, id, base::Time::FromUnix(unix_seconds));
  });
}

base::Result<> MetadataEdits::UpdateMediaGPS(int64_t id, double latitude, double longitude) {
  parts_.logger.Debug("UpdateMediaGPS", "id", id, "lat", latitude, "lon", longitude);
  // Does not go through Run, which would request a sync for the rejected positions too, since they
  // return Ok.
  return utils::MeasureDurationE(parts_.logger, "UpdateMediaGPS", [&]() -> base::Result<> {
    // Written as "inside the range" so that NaN, which compares false, is
    // outside.
    if (!(latitude >= -90 && latitude <= 90)) {
      parts_.logger.Error("invalid latitude", "latitude", latitude);
      return base::Ok();
    }
    if (!(longitude >= -180 && longitude <= 180)) {
      parts_.logger.Error("invalid longitude", "longitude", longitude);
      return base::Ok();
    }
    BX_TRY(parts_.repo.SetGPS(base::Context::Background(), id,
                              api::GpsCoordinates{.latitude = latitude, .longitude = longitude}));
    parts_.start_sync();
    return base::Ok();
  });
}

base::Result<> MetadataEdits::RemoveMediaGPS(int64_t id) {
  parts_.logger.Debug("RemoveMediaGPS", "id", id);
  return Run("RemoveMediaGPS",
             [&](const base::Context &ctx) { return parts_.repo.SetGPS(ctx, id, std::nullopt); });
}

}  // namespace brendolax::library
