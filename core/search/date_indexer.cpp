#include "core/search/date_indexer.h"

#include "core/base/format.h"

namespace brendolax::search {

base::Result<std::vector<SearchLabel>> DateIndexer::IndexMediaItem(
    const base::Context&, const db::Medium& medium, const i18n::Translations& translations) {
  if (!medium.ts) return std::vector<SearchLabel>{};
  const base::Time& t = *medium.ts;
  const base::CivilTime c = t.Civil();
  const int64_t language = translations.LanguageID();
  const std::string month = translations.FormatMonth(c.month);
  const auto label = [&](std::string value, int64_t order, bool visible) {
    return SearchLabel{kLabelTypeTime, std::move(value), language, order, visible};
  };
  // The two date labels read alike in every language: the store keeps one row, linked
  // once. The second is the form a typed date is normalised to.
  return std::vector<SearchLabel>{
      label(month, c.month, false),
      label(base::Sprintf("%d", c.year), c.year, true),
      label(translations.FormatWeekday(c.weekday), c.weekday, false),
      label(base::Sprintf("%s %d", month, c.year), int64_t{c.year} * 12 + c.month, true),
      label(translations.FormatDate(t), t.Unix(), false),
      label(base::Sprintf("%02d.%02d.%04d", c.day, c.month, c.year), t.Unix(), false),
  };
}

}  // namespace brendolax::search
