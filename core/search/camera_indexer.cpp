/*
 * Reads the device entry of a medium's decoded metadata and turns its text fields into search
 * labels.
 */
#include "core/search/camera_indexer.h"

#include "core/base/format.h"

namespace brendolax::search {

namespace {

constexpr int64_t kCameraOrder = 10;

}  // namespace

base::Result<std::vector<SearchLabel>> CameraIndexer::IndexMediaItem(const base::Context&,
                                                                     const db::Medium& medium,
                                                                     const i18n::Translations&) {
  auto metadata = medium.GetMetaData();
  if (!metadata) return base::Errorf("could not get metadata: %w", metadata.error());
  std::vector<SearchLabel> labels;
  // A medium with no metadata record and a record that names no device are both ordinary cases:
  // they give an empty list, not an error.
  if (!*metadata || !(*metadata)->device) return labels;
  for (const std::string& text : {(*metadata)->device->maker, (*metadata)->device->model}) {
    if (!text.empty()) labels.push_back({kLabelTypeCamera, text, kLanguageNeutral, kCameraOrder});
  }
  return labels;
}

}  // namespace brendolax::search
