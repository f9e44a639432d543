/*
 * Turns a media row into the item handed to observers, with missing optional columns becoming
 * empty text or zero. Metadata is decoded first, so a failure returns before the rest is filled
 * in.
 */
#include "core/app/media_item.h"

#include "core/base/format.h"
#include "core/viewmodels/grid/tile_texts.h"

namespace brendolax::app {

base::Result<MediaItem> MapMedium(const i18n::Translations& translations, std::string url,
                                  int64_t account_id, const db::Medium& medium) {
  MediaItem item;
  if (medium.type == 1) {
    auto meta = medium.GetMetaData();
    if (!meta)
      return base::Errorf("failed to get video metadata id: %d: %w", medium.id, meta.error());
    // A video without metadata, or whose metadata has no video part, is no error; its duration
    // stays empty.
    if (*meta && (*meta)->video_meta_data) {
      item.duration =
          viewmodels::FormatDurationLabel((*meta)->video_meta_data->duration_in_seconds);
    }
  }
  if (medium.ts) {
    const base::CivilTime civil = medium.ts->Civil();
    item.grid_group = base::Sprintf("%s %d", translations.FormatMonth(civil.month), civil.year);
    item.timestamp = medium.ts->FormatRFC3339();
  }
  item.id = medium.id;
  item.type = medium.type;
  item.url = std::move(url);
  item.order = medium.sort_order;
  item.state = medium.state;
  item.error_message = medium.error_message.value_or("");
  item.error_count = medium.error_count;
  item.name = medium.file_name;
  item.liked = medium.liked == 1;
  item.hidden = medium.hidden == 1;
  item.size = medium.local_size.value_or(0);
  item.local_reference = medium.local_reference.value_or("");
  // A row without an owner counts as the user's even when no account is known. The test against 0
  // keeps an owner id of 0 from matching an unknown account.
  item.owned_by_me = !medium.owner_id || (account_id != 0 && *medium.owner_id == account_id);
  return item;
}

}  // namespace brendolax::app
