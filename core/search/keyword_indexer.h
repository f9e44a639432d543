// Labels a photo with the keywords embedded in its file (EXIF, IPTC and XMP subjects and
// keywords).
#pragma once

#include "core/search/indexer.h"
#include "core/search/original_reader.h"

namespace brendolax::search {

class KeywordIndexer : public Indexer {
 public:
  // The reader outlives the indexer.
  explicit KeywordIndexer(OriginalReader& originals) : originals_(originals) {}

  int64_t ID() const override { return kLabelTypeKeyword; }
  // One visible, language-neutral label per keyword of a photo with a local reference;
  // none for other media and for files whose metadata does not read. Fails with "could
  // not get original reader: %w" when the original cannot be opened, and "could not read
  // original: %w" when reading it fails.
  base::Result<std::vector<SearchLabel>> IndexMediaItem(
      const base::Context& ctx, const db::Medium& medium,
      const i18n::Translations& translations) override;
  std::string Name() const override { return "keyword"; }
  bool UsesAI() const override { return false; }

 private:
  OriginalReader& originals_;
};

}  // namespace brendolax::search
