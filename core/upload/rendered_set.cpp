/*
 * Hands out the open readers of a medium's representations and closes the rest; a taken reader
 * leaves a null under its name, which each lookup here must treat as absent.
 */
#include "core/upload/rendered_set.h"

#include "core/base/format.h"

namespace brendolax::upload {

RenderedSet::~RenderedSet() {
  for (auto& [name, reader] : readers_) {
    if (reader) (void)reader->Close();
  }
}

int64_t RenderedSet::Size(std::string_view name) const {
  auto it = readers_.find(std::string(name));
  return it == readers_.end() || !it->second ? -1 : it->second->Size();
}

base::Result<media::ReadCloserWithSizePtr> RenderedSet::Take(const std::string& name) {
  auto it = readers_.find(name);
  if (it == readers_.end() || !it->second) {
    return base::Errorf("representation %s is not open for upload", name);
  }
  // Only the pointer moves; the map keeps its entry.
  return std::move(it->second);
}

}  // namespace brendolax::upload
