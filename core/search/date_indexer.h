// Labels a medium with its month, year, weekday, month and year, and date, so that a
// typed month name, year, weekday or date finds it.
#pragma once

#include "core/search/indexer.h"

namespace brendolax::search {

class DateIndexer : public Indexer {
 public:
  int64_t ID() const override { return kLabelTypeTime; }
  // Six labels in the current language from the capture time, in the calendar fields of
  // its own zone; none without a capture time.
  base::Result<std::vector<SearchLabel>> IndexMediaItem(
      const base::Context& ctx, const db::Medium& medium,
      const i18n::Translations& translations) override;
  std::string Name() const override { return "time"; }
  bool UsesAI() const override { return false; }
};

}  // namespace brendolax::search
