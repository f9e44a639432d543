#include "core/search/keyword_indexer.h"

#include "core/base/format.h"
#include "core/base/scope_exit.h"
#include "core/photo/extract_tags.h"
#include "core/photo/read_metadata.h"
#include "core/search/original_stream.h"

namespace brendolax::search {

namespace {

constexpr int64_t kPhoto = 0;

}  // namespace

base::Result<std::vector<SearchLabel>> KeywordIndexer::IndexMediaItem(const base::Context&,
                                                                      const db::Medium& medium,
                                                                      const i18n::Translations&) {
  std::vector<SearchLabel> labels;
  if (medium.type != kPhoto || !medium.local_reference) return labels;
  auto reader = originals_.GetOriginalReader(*medium.local_reference);
  if (!reader) return base::Errorf("could not get original reader: %w", reader.error());
  // Gives the reader back on every way out.
  const base::ScopeExit release([&r = **reader] { (void)r.Release(); });
  OriginalStreamBuf buffer(**reader);
  std::istream in(&buffer);
  auto keywords = photo::ExtractPhotoTags(in, photo::FormatHint(*medium.local_reference));
  // A failing read may pass: the medium is offered again. A file whose format or
  // metadata does not read has no keywords, and counts as handled.
  if (buffer.error()) return base::Errorf("could not read original: %w", *buffer.error());
  if (!keywords) return labels;
  for (std::string& keyword : *keywords) {
    labels.push_back({kLabelTypeKeyword, std::move(keyword), kLanguageNeutral, 0, true});
  }
  return labels;
}

}  // namespace brendolax::search
