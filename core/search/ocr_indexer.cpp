#include "core/search/ocr_indexer.h"

#include <fmt/ranges.h>

#include <optional>

#include "core/base/format.h"
#include "core/search/text_sentences.h"

namespace brendolax::search {

namespace {

constexpr int64_t kPhoto = 0;
constexpr int64_t kVideo = 1;
constexpr int64_t kTextOrder = 2;

std::vector<std::string_view> SplitBlocks(std::string_view text) {
  std::vector<std::string_view> blocks;
  for (size_t at = 0;;) {
    const size_t end = text.find(kTextBlockSeparator, at);
    blocks.push_back(text.substr(at, end - at));
    if (end == std::string_view::npos) return blocks;
    at = end + kTextBlockSeparator.size();
  }
}

}  // namespace

base::Result<std::vector<SearchLabel>> OCRIndexer::IndexMediaItem(const base::Context& ctx,
                                                                  const db::Medium& medium,
                                                                  const i18n::Translations&) {
  const std::string text = BX_TRY(Recognise(ctx, medium));
  std::vector<SearchLabel> labels;
  if (text.empty()) return labels;
  const std::vector<std::string> sentences = FilterAndSplitTextBlocks(SplitBlocks(text));
  // What a photo shows stays in debug lines; it is never part of an error or a warning.
  log_.Debug("Found text", "media name", medium.file_name, "text", sentences);
  for (const std::string& sentence : sentences) {
    labels.push_back({kLabelTypeText, sentence, kLanguageNeutral, kTextOrder, true});
  }
  return labels;
}

base::Result<std::string> OCRIndexer::Recognise(const base::Context& ctx,
                                                const db::Medium& medium) {
  const auto large = thumbnails_.GetThumbnailPath(ctx, medium.id, kLargeRepresentation);
  base::Result<std::string> found =
      large ? RunOcr(ctx, *large) : base::Result<std::string>(base::Error("could not get 1920le"));
  if (found) return found;
  // The pass is ending: no second recognition, and no warning about the first.
  if (std::optional<base::Error> cancelled = ctx.Err()) return *cancelled;
  // A video's text is read from its still; a video of which no still can be had (no
  // picture in the file, none on the service) holds no text to read.
  if (!large && medium.type == kVideo) {
    log_.Warn("Could not get a still of the video, no text read", "id", medium.id);
    return std::string();
  }
  if (large) found = base::Errorf("failed to run OCR on medium thumbnail: %w", found.error());
  if (medium.type != kPhoto || !medium.local_reference) return found;

  log_.Warn("Failed to run OCR on medium thumbnail, falling back to original path", "id", medium.id,
            "error", found.error());
  const auto original = thumbnails_.GetThumbnailPath(ctx, medium.id, kOriginalRepresentation);
  if (!original) {
    if (std::optional<base::Error> cancelled = ctx.Err()) return *cancelled;
    return base::Error("could not get original path");
  }
  auto text = RunOcr(ctx, *original);
  if (!text) return base::Errorf("failed to run OCR on original path: %w", text.error());
  return text;
}

base::Result<std::string> OCRIndexer::RunOcr(const base::Context& ctx, const std::string& path) {
  auto task = BX_TRY(recognition_.RunOcr(path));
  BX_TRY(utils::NewAsyncTaskWrapper(ctx, *task).Run());
  return task->Result();
}

}  // namespace brendolax::search
