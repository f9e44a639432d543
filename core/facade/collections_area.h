// The collections of one core and the folder tree their names form.
#pragma once

#include "core/app/core.h"
#include "core/sharing/collections.h"
#include "core/sharing/folder_tree.h"

namespace brendolax::facade {

class CollectionsArea {
 public:
  explicit CollectionsArea(app::Core &core)
      : collections_(core.repo(), core.hub(), core.logger()),
        folders_(core.repo(), collections_, core.hub(), core.logger()) {}

  const sharing::Collections &collections() const { return collections_; }
  const sharing::FolderTree &folders() const { return folders_; }

 private:
  sharing::Collections collections_;
  sharing::FolderTree folders_;  // after the collections it uses
};

}  // namespace brendolax::facade
