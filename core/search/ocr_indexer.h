// Labels a medium with the sentences recognised in its image, so that the text seen in
// a photo finds it.
#pragma once

#include <string>

#include "core/base/log.h"
#include "core/search/indexer.h"
#include "core/search/text_recognition.h"
#include "core/search/thumbnail_paths.h"

namespace brendolax::search {

class OCRIndexer : public Indexer {
 public:
  // The recognition and the thumbnails outlive the indexer.
  OCRIndexer(TextRecognition& recognition, ThumbnailPaths& thumbnails, base::Logger logger)
      : recognition_(recognition), thumbnails_(thumbnails), log_(std::move(logger)) {}

  int64_t ID() const override { return kLabelTypeText; }
  // One visible, language-neutral label per sentence with a word, in the order found.
  // Every medium is read from its "1920le" rendition, the large image that every device
  // shows; a photo with a local file is read from its original only when the rendition
  // cannot be had or read. (The original of a twelve-megapixel photo costs about five
  // times the recognition, mostly spent on the grain of its sensor.) Fails when neither
  // can be read; a cancelled context's error comes back as it is.
  base::Result<std::vector<SearchLabel>> IndexMediaItem(
      const base::Context& ctx, const db::Medium& medium,
      const i18n::Translations& translations) override;
  std::string Name() const override { return "ocr"; }
  bool UsesAI() const override { return true; }

 private:
  // The text of the medium's rendition, or of its original.
  base::Result<std::string> Recognise(const base::Context& ctx, const db::Medium& medium);
  // The text of one image file, recognised under `ctx`.
  base::Result<std::string> RunOcr(const base::Context& ctx, const std::string& path);

  TextRecognition& recognition_;
  ThumbnailPaths& thumbnails_;
  base::Logger log_;
};

}  // namespace brendolax::search
