// Album paths and refs as shells send them, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "core/viewmodels/screens/album_delegate.h"
#include "viewmodels.pb.h"

namespace brendolax::screens::testing {

// Segments keep their order; an empty folder path gives a message without segments.
inline AlbumPath AlbumPathOf(const AlbumFolderPath& segments) {
  AlbumPath path;
  for (const std::string& segment : segments) path.add_segments(segment);
  return path;
}

// Leaves the collection id unset, as the kind says which field counts.
inline AlbumItemRef FolderRef(const AlbumFolderPath& path) {
  AlbumItemRef ref;
  ref.set_kind(ALBUM_ITEM_KIND_FOLDER);
  *ref.mutable_path() = AlbumPathOf(path);
  return ref;
}

// The counterpart for collections: the path stays unset.
inline AlbumItemRef CollectionRef(int64_t id) {
  AlbumItemRef ref;
  ref.set_kind(ALBUM_ITEM_KIND_COLLECTION);
  ref.set_collection_id(id);
  return ref;
}

}  // namespace brendolax::screens::testing
