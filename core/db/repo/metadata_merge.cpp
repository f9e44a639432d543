#include "core/db/repo/metadata_merge.h"

#include <algorithm>

namespace brendolax::db {

void KeepLocalLabelsAndFaces(const api::MediaMetaData& local, api::MediaMetaData& incoming) {
  // Each check sees what the loop appended before it, so a local list with repeats adds
  // each id once.
  for (const api::ID& label : local.search_labels) {
    if (std::ranges::find(incoming.search_labels, label) == incoming.search_labels.end()) {
      incoming.search_labels.push_back(label);
    }
  }
  for (const api::FaceEmbedding& face : local.face_embeddings) {
    const bool known = std::ranges::any_of(
        incoming.face_embeddings, [&](const api::FaceEmbedding& f) { return f.id == face.id; });
    if (!known) incoming.face_embeddings.push_back(face);
  }
}

}  // namespace brendolax::db
