#include "core/viewmodels/testing/fake_grid_delegate.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/base/format.h"

namespace brendolax::viewmodels::testing {

namespace {

// Looks `id` up in a table of the delegate, `fallback` when absent.
template <class Map, class T>
T Lookup(const Map& table, int64_t id, T fallback) {
  auto it = table.find(id);
  return it == table.end() ? std::move(fallback) : it->second;
}

}  // namespace

void FakeGridDelegate::SetMediaUrl(int64_t id, std::string url) {
  std::lock_guard lock(mu_);
  urls_[id] = std::move(url);
}

void FakeGridDelegate::SetPermissions(int64_t collection_id, CollectionPermissions permissions) {
  std::lock_guard lock(mu_);
  permissions_[collection_id] = permissions;
}

void FakeGridDelegate::SetPermissionsHook(std::function<void(int64_t)> hook) {
  std::lock_guard lock(mu_);
  permissions_hook_ = std::move(hook);
}

void FakeGridDelegate::SetAutomaticBackup(bool automatic) {
  std::lock_guard lock(mu_);
  automatic_backup_ = automatic;
}

void FakeGridDelegate::SetItem(int64_t id, ViewerItemInfo info) {
  std::lock_guard lock(mu_);
  items_[id] = std::move(info);
}

void FakeGridDelegate::SetPageSource(int64_t id, ViewerPageSource source) {
  std::lock_guard lock(mu_);
  sources_[id] = std::move(source);
}

void FakeGridDelegate::SetMetaData(int64_t id, ViewerMetaData meta) {
  std::lock_guard lock(mu_);
  meta_[id] = std::move(meta);
}

void FakeGridDelegate::SetLabels(int64_t id, std::vector<ViewerLabelData> labels) {
  std::lock_guard lock(mu_);
  labels_[id] = std::move(labels);
}

void FakeGridDelegate::SetAddToCollectionResult(base::Result<> result) {
  std::lock_guard lock(mu_);
  add_result_ = std::move(result);
}

void FakeGridDelegate::SetItemHook(std::function<void(int64_t)> hook) {
  std::lock_guard lock(mu_);
  item_hook_ = std::move(hook);
}

std::vector<int64_t> FakeGridDelegate::RequestedCaches() const {
  std::lock_guard lock(mu_);
  return requested_;
}

int FakeGridDelegate::BlurChanges() const {
  std::lock_guard lock(mu_);
  return blur_changes_;
}

std::vector<std::string> FakeGridDelegate::TakeCalls() {
  std::lock_guard lock(mu_);
  return std::exchange(calls_, {});
}

std::vector<int64_t> FakeGridDelegate::TakePrefetches() {
  std::lock_guard lock(mu_);
  return std::exchange(prefetches_, {});
}

bool FakeGridDelegate::WaitForCall(const std::string& call) {
  std::unique_lock lock(mu_);
  return called_.wait_for(lock, std::chrono::seconds(20),
                          [&] { return std::ranges::find(calls_, call) != calls_.end(); });
}

void FakeGridDelegate::Record(std::string call) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
  called_.notify_all();
}

base::Result<> FakeGridDelegate::AddToCollectionBulk(int64_t collection_id, const MediaIds& ids) {
  std::string call = base::Sprintf("add %d", collection_id);
  for (int64_t id : ids) call += base::Sprintf(" %d", id);
  Record(std::move(call));
  std::lock_guard lock(mu_);
  return add_result_;
}

bool FakeGridDelegate::AutomaticBackup() {
  std::lock_guard lock(mu_);
  return automatic_backup_;
}

CollectionPermissions FakeGridDelegate::GetCollectionPermissions(int64_t collection_id) {
  std::function<void(int64_t)> hook;
  {
    std::lock_guard lock(mu_);
    hook = permissions_hook_;
  }
  if (hook) hook(collection_id);
  std::lock_guard lock(mu_);
  return Lookup(permissions_, collection_id, CollectionPermissions{});
}

ViewerItemInfo FakeGridDelegate::GetItem(int64_t id) {
  std::function<void(int64_t)> hook;
  {
    std::lock_guard lock(mu_);
    hook = item_hook_;
  }
  if (hook) hook(id);
  std::lock_guard lock(mu_);
  return Lookup(items_, id, ViewerItemInfo{.state = 1, .owned_by_me = true});
}

std::string FakeGridDelegate::GetMediaUrl(int64_t id) {
  std::lock_guard lock(mu_);
  return Lookup(urls_, id, std::string());
}

std::optional<ViewerMetaData> FakeGridDelegate::GetMetaData(int64_t id) {
  std::lock_guard lock(mu_);
  return Lookup(meta_, id, std::optional<ViewerMetaData>());
}

std::vector<ViewerLabelData> FakeGridDelegate::GetViewerLabels(int64_t id) {
  std::lock_guard lock(mu_);
  return Lookup(labels_, id, std::vector<ViewerLabelData>());
}

ViewerPageSource FakeGridDelegate::GetViewerPageSource(int64_t id) {
  std::lock_guard lock(mu_);
  return Lookup(sources_, id, ViewerPageSource{.loading = true});
}

void FakeGridDelegate::OpenItem(int64_t id) { Record(base::Sprintf("open %d", id)); }

void FakeGridDelegate::PrefetchViewerMedia(int64_t id) {
  std::lock_guard lock(mu_);
  prefetches_.push_back(id);
}

void FakeGridDelegate::RequestCache(int64_t id) {
  std::lock_guard lock(mu_);
  requested_.push_back(id);
}

void FakeGridDelegate::StartRemoteSync() { Record("sync"); }

void FakeGridDelegate::BlurHiddenChanged() {
  std::lock_guard lock(mu_);
  ++blur_changes_;
}

}  // namespace brendolax::viewmodels::testing
