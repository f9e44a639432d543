// Labels a medium with the maker and the model of the camera its metadata names.
#pragma once

#include "core/search/indexer.h"

namespace brendolax::search {

class CameraIndexer : public Indexer {
 public:
  int64_t ID() const override { return kLabelTypeCamera; }
  // The maker, then the model, each when not empty; language-neutral and invisible.
  // Fails with "could not get metadata: %w" when the stored record does not decode.
  base::Result<std::vector<SearchLabel>> IndexMediaItem(
      const base::Context& ctx, const db::Medium& medium,
      const i18n::Translations& translations) override;
  std::string Name() const override { return "camera"; }
  bool UsesAI() const override { return false; }
};

}  // namespace brendolax::search
