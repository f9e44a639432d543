// The album browser's way into the core: folder paths turned into the facade's
// "|||" texts, a folder's entries with the addresses of their covers, folder
// and collection edits, and the browser's column count and sort kept in the
// settings.
//
// Stateless apart from what it reaches; facade errors come back unchanged.
// Stored view settings that are missing or unreadable fall back to one column,
// sorted by name.
#pragma once

#include <memory>
#include <string_view>

#include "core/host/delegate_core.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/screens/album_delegate.h"
#include "core/viewmodels/screens/app_view_model.h"

namespace brendolax::host {

inline constexpr std::string_view kCollectionViewKey = "collection_view";
inline constexpr std::string_view kCollectionViewSortKey = "collection_view_sort";
inline constexpr std::string_view kCollectionViewSortInvertKey = "collection_view_sort_invert";

// A folder path as the facade names it: the segments joined by "|||", the top
// being "".
std::string FolderPathText(const screens::AlbumFolderPath &path);

class AlbumDelegate final : public screens::AlbumDelegate {
 public:
  // The view models are held weakly: they hold delegates of their own. Without
  // a grid (a platform that shows none) nothing is blurred.
  AlbumDelegate(std::shared_ptr<DelegateCore> core, std::weak_ptr<screens::AppViewModel> app,
                std::weak_ptr<viewmodels::GridViewModel> grid)
      : core_(std::move(core)), app_(std::move(app)), grid_(std::move(grid)) {}

  bool BlurHidden() override;
  base::Result<> CreateFolder(const screens::AlbumFolderPath &parent,
                              const std::string &name) override {
    return core_->CreateFolder(FolderPathText(parent), name);
  }
  base::Result<> DeleteCollection(int64_t id) override { return core_->DeleteCollection(id); }
  base::Result<> DeleteFolder(const screens::AlbumFolderPath &path) override {
    return core_->DeleteFolder(FolderPathText(path));
  }
  int GetCollectionViewColumnCount() override;
  screens::AlbumViewOrder GetCollectionViewSort() override;
  base::Result<std::vector<screens::AlbumItemData>> LoadPath(
      const screens::AlbumFolderPath &path) override;
  base::Result<> MoveCollection(int64_t id, const screens::AlbumFolderPath &destination) override {
    return core_->MoveCollection(id, FolderPathText(destination));
  }
  base::Result<> MoveFolder(const screens::AlbumFolderPath &source,
                            const screens::AlbumFolderPath &destination) override;
  void OpenCollection(int64_t id) override;
  // The collection keeps its folder: only its title changes.
  base::Result<> RenameCollection(int64_t id, const screens::AlbumFolderPath &,
                                  const std::string &name) override {
    return core_->SetCollectionTitle(id, name);
  }
  base::Result<> RenameFolder(const screens::AlbumFolderPath &path,
                              const std::string &name) override {
    return core_->RenameFolder(FolderPathText(path), name);
  }
  base::Result<> SetCollectionViewColumnCount(int count) override;
  base::Result<> SetCollectionViewSort(::AlbumSort sort, bool invert) override;

 private:
  struct Covers {
    std::vector<std::string> urls;
    std::vector<bool> hidden;
  };
  // The best cached file of each cover; what is missing is queued, never waited
  // for.
  Covers CoverAddresses(const std::vector<int64_t> &ids);
  std::optional<screens::AlbumItemData> Entry(const sharing::FolderTreeItem &item);

  std::shared_ptr<DelegateCore> core_;
  std::weak_ptr<screens::AppViewModel> app_;
  std::weak_ptr<viewmodels::GridViewModel> grid_;
};

}  // namespace brendolax::host
