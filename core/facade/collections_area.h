// The collections of one core and the folder tree their names form.
#pragma once

#include "core/app/components.h"
#include "core/sharing/collections.h"
#include "core/sharing/folder_tree.h"

namespace brendolax::facade {

class CollectionsArea {
 public:
  explicit CollectionsArea(const app::Components &components)
      : collections_(components.repo(), components.hub(), components.logger()),
        folders_(components.repo(), collections_, components.hub(), components.logger()) {}

  const sharing::Collections &collections() const { return collections_; }
  const sharing::FolderTree &folders() const { return folders_; }

 private:
  sharing::Collections collections_;
  sharing::FolderTree folders_;  // after the collections it uses
};

}  // namespace brendolax::facade
