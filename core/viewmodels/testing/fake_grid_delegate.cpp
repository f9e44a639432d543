/*
 * Stands in for the core behind the grid: tests fill tables through the setters, and the grid's
 * queries are answered from them with a default for ids without an entry. Operations that can fail
 * share one path, Answer, which runs the call hook, looks for a matching failure, records the text
 * and then replies. All tables and records are guarded by one mutex that is not recursive, so
 * hooks are copied under it and run after it is released. A hook can therefore block, or call back
 * into the fake, without a deadlock.
 */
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
  // Returns a copy, so the caller may drop its lock afterwards. T follows the fallback and not the
  // table, which lets GetMetaData pass an empty optional and get a stored value wrapped in one.
  auto it = table.find(id);
  return it == table.end() ? std::move(fallback) : it->second;
}

}  // namespace

// A second call for the same id replaces the entry, as in the other setters keyed by id.
void FakeGridDelegate::SetMediaUrl(int64_t id, std::string url) {
  std::lock_guard lock(mu_);
  urls_[id] = std::move(url);
}

// A call that has already copied the old hook still runs that one; the new hook applies to calls
// that start later.
void FakeGridDelegate::SetMediaUrlHook(std::function<void(int64_t)> hook) {
  std::lock_guard lock(mu_);
  url_hook_ = std::move(hook);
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

// Failures are appended and stay for the life of the fake. When several prefixes match a call, the
// one set last decides.
void FakeGridDelegate::SetFailure(std::string prefix, base::Error err) {
  std::lock_guard lock(mu_);
  failures_.emplace_back(std::move(prefix), std::move(err));
}

void FakeGridDelegate::SetHasCollections(int64_t id, bool has) {
  std::lock_guard lock(mu_);
  has_collections_[id] = has;
}

void FakeGridDelegate::SetItemHook(std::function<void(int64_t)> hook) {
  std::lock_guard lock(mu_);
  item_hook_ = std::move(hook);
}

// Leaves the record in place, unlike the Take methods, so repeated reads return a growing list.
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
  // What is taken here can no longer satisfy WaitForCall, which searches only the texts still
  // held.
  return std::exchange(calls_, {});
}

std::vector<int64_t> FakeGridDelegate::TakePrefetches() {
  std::lock_guard lock(mu_);
  return std::exchange(prefetches_, {});
}

bool FakeGridDelegate::WaitForCall(const std::string& call) {
  std::unique_lock lock(mu_);
  // The predicate is checked before the first wait, so a call recorded earlier returns at once.
  return called_.wait_for(lock, std::chrono::seconds(20),
                          [&] { return std::ranges::find(calls_, call) != calls_.end(); });
}

// Wakes all waiters, since each may be waiting for a different text. Takes the lock itself, so
// callers must not hold it.
void FakeGridDelegate::Record(std::string call) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
  called_.notify_all();
}

void FakeGridDelegate::SetCallHook(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(mu_);
  call_hook_ = std::move(hook);
}

base::Result<> FakeGridDelegate::Answer(std::string call) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(mu_);
    hook = call_hook_;
  }
  // Runs before the failures are read, so a hook can still set the failure for the very call it
  // was given.
  if (hook) hook(call);
  std::optional<base::Error> failure;
  {
    std::lock_guard lock(mu_);
    for (const auto& [prefix, err] : failures_) {
      // The loop goes on after a match, so the last one wins. Prefixes are compared as plain text:
      // "delete 3" also matches "delete 31".
      if (call.starts_with(prefix)) failure = err;
    }
  }
  // Recorded only after the hook has returned, so WaitForCall does not see a call whose hook is
  // still blocking. The text is moved away here, which is why the prefixes are compared first.
  Record(std::move(call));
  if (failure) return *failure;
  return base::Ok();
}

// The ids are taken by value so that sorting leaves the caller's list alone. "like" with 7 and 3
// gives "like 3 7", and an empty list gives the verb alone.
std::string FakeGridDelegate::ListCall(std::string_view verb, MediaIds ids) {
  std::ranges::sort(ids);
  std::string call(verb);
  for (int64_t id : ids) call += base::Sprintf(" %d", id);
  return call;
}

base::Result<> FakeGridDelegate::AddToBackup(const MediaIds& ids) {
  return Answer(ListCall("upload", ids));
}

base::Result<> FakeGridDelegate::AddToCollectionBulk(int64_t collection_id, const MediaIds& ids) {
  // The collection is part of the verb and so stays in front of the sorted ids: collection 9 with
  // 7 and 3 gives "add 9 3 7".
  return Answer(ListCall(base::Sprintf("add %d", collection_id), ids));
}

// Has no result to return, so it is recorded directly, without the call hook or the failures.
void FakeGridDelegate::BackupItem(int64_t id) { Record(base::Sprintf("backup %d", id)); }

base::Result<> FakeGridDelegate::DeleteItem(int64_t id) {
  return Answer(base::Sprintf("delete %d", id));
}

base::Result<> FakeGridDelegate::HideItems(const MediaIds& ids) {
  return Answer(ListCall("hide", ids));
}

base::Result<> FakeGridDelegate::LikeItems(const MediaIds& ids) {
  return Answer(ListCall("like", ids));
}

bool FakeGridDelegate::MediaItemHasCollections(int64_t id) {
  std::lock_guard lock(mu_);
  return Lookup(has_collections_, id, false);
}

// Gives the same text as the bulk removal of a single id, so a test cannot tell the two apart by
// their record.
base::Result<> FakeGridDelegate::RemoveFromCollection(int64_t collection_id, int64_t id) {
  return Answer(base::Sprintf("remove %d %d", collection_id, id));
}

base::Result<> FakeGridDelegate::RemoveFromCollectionBulk(int64_t collection_id,
                                                          const MediaIds& ids) {
  return Answer(ListCall(base::Sprintf("remove %d", collection_id), ids));
}

base::Result<> FakeGridDelegate::RemoveGPS(int64_t id) {
  return Answer(base::Sprintf("nogps %d", id));
}

base::Result<> FakeGridDelegate::SetCollectionCover(int64_t collection_id, int64_t id) {
  return Answer(base::Sprintf("cover %d %d", collection_id, id));
}

base::Result<> FakeGridDelegate::TrashItems(const MediaIds& ids) {
  return Answer(ListCall("trash", ids));
}

base::Result<> FakeGridDelegate::UnHideItems(const MediaIds& ids) {
  return Answer(ListCall("unhide", ids));
}

base::Result<> FakeGridDelegate::UnLikeItems(const MediaIds& ids) {
  return Answer(ListCall("unlike", ids));
}

base::Result<> FakeGridDelegate::UnTrashItems(const MediaIds& ids) {
  return Answer(ListCall("untrash", ids));
}

base::Result<> FakeGridDelegate::UpdateDescription(int64_t id, const std::string& description) {
  return Answer(base::Sprintf("description %d %s", id, description));
}

base::Result<> FakeGridDelegate::UpdateGPS(int64_t id, double latitude, double longitude) {
  return Answer(base::Sprintf("gps %d %v %v", id, latitude, longitude));
}

base::Result<> FakeGridDelegate::UpdateTimestamp(int64_t id, int64_t unix_seconds) {
  return Answer(base::Sprintf("timestamp %d %d", id, unix_seconds));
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
  // The table is read after the hook, so permissions set by the hook are the ones returned.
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
  // Runs unlocked, so a hook that blocks here holds up this query and not the other threads that
  // use the fake.
  if (hook) hook(id);
  std::lock_guard lock(mu_);
  return Lookup(items_, id, ViewerItemInfo{.state = 1, .owned_by_me = true});
}

std::string FakeGridDelegate::GetMediaUrl(int64_t id) {
  std::function<void(int64_t)> hook;
  {
    std::lock_guard lock(mu_);
    hook = url_hook_;
  }
  if (hook) hook(id);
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
  // A medium without an entry stays in the loading state until the test sets a source for it.
  return Lookup(sources_, id, ViewerPageSource{.loading = true});
}

void FakeGridDelegate::OpenItem(int64_t id) { Record(base::Sprintf("open %d", id)); }

// Prefetches and cache requests have lists of their own, so they do not appear in TakeCalls and do
// not wake WaitForCall.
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

void FakeGridDelegate::GridActionFailed(AvailableActions action, const base::Error& err) {
  // The action appears as its number, so expected texts depend on the order of the enum.
  Record(base::Sprintf("failed %d: %v", static_cast<int64_t>(action), err));
}

}  // namespace brendolax::viewmodels::testing
