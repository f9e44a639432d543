/*
 * Builds the widget's answers from the core's repository, cache and translations. LoadRandomMedia
 * takes its candidates from the repository, labels those that carry a time, and gets each image
 * through GetMediaURL. Where that gives nothing it requests the image, so a later GetMediaURL for
 * the same id can find it.
 */
#include "core/host/widget_delegate.h"

#include "core/cache/key.h"
#include "core/host/trimmed.h"

namespace brendolax::host {

std::string CoreWidgetDelegate::GetMediaURL(int64_t id) {
  cache::AccessCache& cache = core_.Sources().cache;
  const cache::Key key = cache::NewPhotoRepKey(kWidgetImageRepresentation, id);
  return cache.Has(key) ? cache.Reference(key) : std::string();
}

bool CoreWidgetDelegate::IsLoggedIn() {
  return core_.Sources().repo.IsLoggedIn(base::Context::Background());
}

base::Result<std::vector<screens::WidgetMediaData>> CoreWidgetDelegate::LoadRandomMedia(
    const base::Context& ctx, const std::string& query, int count) {
  // Returns before the repository is asked, so a count of zero or less is an empty success and not
  // an error.
  if (count < 1) return std::vector<screens::WidgetMediaData>{};
  const db::GridContext grid{.query = std::string(Trimmed(query))};
  const std::vector<db::Medium> candidates =
      BX_TRY(core_.Sources().repo.GetRandomGridQueryMediaCandidates(ctx, grid, count));
  const i18n::Translations& translations = core_.Sources().translations;
  std::vector<screens::WidgetMediaData> media;
  media.reserve(candidates.size());
  for (const db::Medium& m : candidates) {
    screens::WidgetMediaData& entry = media.emplace_back();
    entry.id = m.id;
    if (m.ts) entry.label = translations.FormatLongDate(*m.ts);
    entry.image_url = GetMediaURL(m.id);
    // The entry stays in the result with an empty URL; a missing image never drops a medium.
    if (entry.image_url.empty()) core_.RequestCache(m.id, "large");
  }
  return media;
}

}  // namespace brendolax::host
