// An AlbumDelegate for tests that records each call, as "LoadPath(A/B)" with paths
// joined by "/", and answers from folders the test fills. `hook` runs inside every call
// before it answers (with the call's text), so that a test can hold one there; a held
// LoadPath answers the folder as it was when the call came.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/viewmodels/screens/album_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

inline std::string JoinAlbumPath(const AlbumFolderPath& path) {
  std::string out;
  for (const std::string& segment : path) out += (out.empty() ? "" : "/") + segment;
  return out;
}

class FakeAlbumDelegate : public AlbumDelegate {
 public:
  bool BlurHidden() override { return blur_hidden; }
  base::Result<> CreateFolder(const AlbumFolderPath& parent, const std::string& name) override {
    return Change("CreateFolder(" + JoinAlbumPath(parent) + "," + name + ")");
  }
  base::Result<> DeleteCollection(int64_t id) override {
    return Change("DeleteCollection(" + std::to_string(id) + ")");
  }
  base::Result<> DeleteFolder(const AlbumFolderPath& path) override {
    return Change("DeleteFolder(" + JoinAlbumPath(path) + ")");
  }
  int GetCollectionViewColumnCount() override { return column_count; }
  AlbumViewOrder GetCollectionViewSort() override { return order; }
  base::Result<std::vector<AlbumItemData>> LoadPath(const AlbumFolderPath& path) override {
    const std::string call = "LoadPath(" + JoinAlbumPath(path) + ")";
    base::Result<std::vector<AlbumItemData>> answer = std::vector<AlbumItemData>{};
    {
      std::lock_guard lock(mu_);
      if (auto it = folders_.find(path); it != folders_.end()) answer = it->second;
    }
    Record(call);
    return answer;
  }
  base::Result<> MoveCollection(int64_t id, const AlbumFolderPath& destination) override {
    return Change("MoveCollection(" + std::to_string(id) + "," + JoinAlbumPath(destination) + ")");
  }
  base::Result<> MoveFolder(const AlbumFolderPath& source,
                            const AlbumFolderPath& destination) override {
    return Change("MoveFolder(" + JoinAlbumPath(source) + "," + JoinAlbumPath(destination) + ")");
  }
  void OpenCollection(int64_t id) override { Record("OpenCollection(" + std::to_string(id) + ")"); }
  base::Result<> RenameCollection(int64_t id, const AlbumFolderPath& folder,
                                  const std::string& name) override {
    return Change("RenameCollection(" + std::to_string(id) + "," + JoinAlbumPath(folder) + "," +
                  name + ")");
  }
  base::Result<> RenameFolder(const AlbumFolderPath& path, const std::string& name) override {
    return Change("RenameFolder(" + JoinAlbumPath(path) + "," + name + ")");
  }
  base::Result<> SetCollectionViewColumnCount(int count) override {
    return Change("SetCollectionViewColumnCount(" + std::to_string(count) + ")");
  }
  base::Result<> SetCollectionViewSort(::AlbumSort sort, bool invert) override {
    return Change("SetCollectionViewSort(" + std::to_string(sort) + "," +
                  (invert ? "true" : "false") + ")");
  }

  // What LoadPath answers for the folder from now on; an unknown folder is empty.
  void SetFolder(const AlbumFolderPath& path, base::Result<std::vector<AlbumItemData>> entries) {
    std::lock_guard lock(mu_);
    folders_.insert_or_assign(path, std::move(entries));
  }
  // The calls other than LoadPath.
  std::vector<std::string> Changes() const {
    std::vector<std::string> changes;
    for (std::string& call : log.Calls()) {
      if (!call.starts_with("LoadPath")) changes.push_back(std::move(call));
    }
    return changes;
  }

  CallLog log;
  bool blur_hidden = false;
  int column_count = 1;
  AlbumViewOrder order;
  base::Result<> answer;  // of every change
  std::function<void(const std::string&)> hook;

 private:
  void Record(const std::string& call) {
    log.Add(call);
    if (hook) hook(call);
  }
  base::Result<> Change(const std::string& call) {
    Record(call);
    return answer;
  }

  std::mutex mu_;
  std::map<AlbumFolderPath, base::Result<std::vector<AlbumItemData>>> folders_;
};

}  // namespace brendolax::screens::testing
