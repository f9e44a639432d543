#include "core/viewmodels/testing/fake_grid_delegate.h"

#include <utility>

namespace brendolax::viewmodels::testing {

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

std::vector<int64_t> FakeGridDelegate::RequestedCaches() const {
  std::lock_guard lock(mu_);
  return requested_;
}

int FakeGridDelegate::BlurChanges() const {
  std::lock_guard lock(mu_);
  return blur_changes_;
}

CollectionPermissions FakeGridDelegate::GetCollectionPermissions(int64_t collection_id) {
  std::function<void(int64_t)> hook;
  {
    std::lock_guard lock(mu_);
    hook = permissions_hook_;
  }
  if (hook) hook(collection_id);
  std::lock_guard lock(mu_);
  auto it = permissions_.find(collection_id);
  return it == permissions_.end() ? CollectionPermissions{} : it->second;
}

std::string FakeGridDelegate::GetMediaUrl(int64_t id) {
  std::lock_guard lock(mu_);
  auto it = urls_.find(id);
  return it == urls_.end() ? "" : it->second;
}

void FakeGridDelegate::RequestCache(int64_t id) {
  std::lock_guard lock(mu_);
  requested_.push_back(id);
}

void FakeGridDelegate::BlurHiddenChanged() {
  std::lock_guard lock(mu_);
  ++blur_changes_;
}

}  // namespace brendolax::viewmodels::testing
