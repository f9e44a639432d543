/*
 * Stands in for the core behind the delegates: it records calls as text and answers from values a
 * test sets. Most methods pass their name and formatted arguments to Call(), which records them
 * and then throws, fails or succeeds as the test arranged. The switches for failures are guarded
 * by mu_, but the answer maps and lists are read without it, so a test should fill them before
 * other threads use the fake.
 */
#include "core/host/testing/fake_delegate_core.h"

#include <stdexcept>

#include "core/base/format.h"

namespace brendolax::host::testing {

// The error stays set for later calls of op, and a second Fail() for the same op replaces it.
void FakeDelegateCore::Fail(std::string op, std::string error) {
  std::lock_guard lock(mu_);
  errors_[std::move(op)] = std::move(error);
}

void FakeDelegateCore::Throw(std::string op) {
  std::lock_guard lock(mu_);
  throwing_.insert(std::move(op));
}

// Fails one id and lets others through, unlike Fail("AddToBackup", ...), which fails them all.
void FakeDelegateCore::FailBackupOf(int64_t id) {
  std::lock_guard lock(mu_);
  failing_backups_.insert(id);
}

// Ids 3 and 12 give "[3,12]", and no ids give "[]", so an empty list still shows in the record.
std::string FakeDelegateCore::Ids(MediaIdSpan ids) {
  std::string text = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ",";
    text += base::Sprintf("%d", ids[i]);
  }
  return text + "]";
}

base::Result<> FakeDelegateCore::Call(std::string_view op, std::string_view args) {
  // Recorded before the outcome is chosen, so calls that throw or fail are on record too. Empty
  // arguments leave the bare name without a trailing space.
  calls_.Add(args.empty() ? std::string(op) : base::Sprintf("%s %s", op, args));
  std::lock_guard lock(mu_);
  // Checked before the errors, so an op set both to throw and to fail throws. The lock is released
  // as the exception leaves.
  if (throwing_.contains(op)) throw std::runtime_error(base::Sprintf("%s threw", op));
  if (const auto it = errors_.find(op); it != errors_.end()) return base::Error(it->second);
  return base::Ok();
}

base::Result<> FakeDelegateCore::DeleteItem(int64_t id) {
  return Call("DeleteItem", base::Sprintf("%d", id));
}

base::Result<> FakeDelegateCore::UpdateMediaDescription(int64_t id, std::string_view text) {
  return Call("UpdateMediaDescription", base::Sprintf("%d %s", id, text));
}

base::Result<> FakeDelegateCore::UpdateMediaTimestamp(int64_t id, int64_t unix_seconds) {
  return Call("UpdateMediaTimestamp", base::Sprintf("%d %d", id, unix_seconds));
}

base::Result<> FakeDelegateCore::UpdateMediaGPS(int64_t id, double latitude, double longitude) {
  return Call("UpdateMediaGPS", base::Sprintf("%d %g %g", id, latitude, longitude));
}

base::Result<> FakeDelegateCore::RemoveMediaGPS(int64_t id) {
  return Call("RemoveMediaGPS", base::Sprintf("%d", id));
}

std::optional<app::MediaItem> FakeDelegateCore::GetItem(int64_t id) {
  // Answers from the map without Call(), so lookups are not recorded and Fail() has no effect on
  // them.
  const auto it = items.find(id);
  if (it == items.end()) return std::nullopt;
  return it->second;
}

bool FakeDelegateCore::ItemHasCollections(int64_t id) {
  // Answers true unless a failure is set for this op; the error's text is lost.
  return Call("ItemHasCollections", base::Sprintf("%d", id)).has_value();
}

std::optional<MediumDetails> FakeDelegateCore::GetMetaData(int64_t id) {
  const auto it = details.find(id);
  if (it == details.end()) return std::nullopt;
  return it->second;
}

base::Result<std::vector<library::SearchLabel>> FakeDelegateCore::GetSearchLabels(int64_t id) {
  BX_TRY(Call("GetSearchLabels", base::Sprintf("%d", id)));
  const auto it = labels.find(id);
  // An id without labels is an empty success, so only Fail() produces an error here.
  if (it == labels.end()) return std::vector<library::SearchLabel>{};
  return it->second;
}

// The result of Call() is dropped because a plain string cannot carry an error: Fail() changes
// nothing here, while Throw() still throws.
std::string FakeDelegateCore::ReceiveLocalUrl(const db::Medium& medium) {
  (void)Call("ReceiveLocalUrl", base::Sprintf("%d", medium.id));
  const auto it = local_urls.find(medium.id);
  return it == local_urls.end() ? "" : it->second;
}

base::Result<std::string> FakeDelegateCore::ReceiveLocalUrlAndClearStaleReference(
    const base::Context&, const db::Medium& medium) {
  // Here a set failure does reach the caller, before the address is looked up.
  BX_TRY(Call("ReceiveLocalUrlAndClearStaleReference", base::Sprintf("%d", medium.id)));
  const auto it = local_urls.find(medium.id);
  return it == local_urls.end() ? "" : it->second;
}

std::string FakeDelegateCore::GetVideoUrl(int64_t id) {
  const auto it = video_urls.find(id);
  return it == video_urls.end() ? "" : it->second;
}

// Recorded as "RequestCache 7 original deferred", or without the last word when it is not
// deferred.
void FakeDelegateCore::RequestCache(int64_t id, std::string_view rep, bool deferred) {
  (void)Call("RequestCache", base::Sprintf("%d %s%s", id, rep, deferred ? " deferred" : ""));
}

base::Result<> FakeDelegateCore::AddToBackup(int64_t id) {
  BX_TRY(Call("AddToBackup", base::Sprintf("%d", id)));
  // Call() takes and releases mu_ itself, so the lock must come after it; holding it across the
  // call would lock mu_ twice on one thread.
  std::lock_guard lock(mu_);
  if (failing_backups_.contains(id)) return base::Errorf("cannot queue %d", id);
  return base::Ok();
}

// Queues one by one and stops at the first failure, as the facade does.
base::Result<> FakeDelegateCore::AddToBackupBulk(MediaIdSpan ids) {
  BX_TRY(Call("AddToBackupBulk", Ids(ids)));
  // Each id is recorded as its own call as well. With 2 failing, ids 1, 2 and 3 leave
  // "AddToBackupBulk [1,2,3]", "AddToBackup 1" and "AddToBackup 2".
  for (const int64_t id : ids) BX_TRY(AddToBackup(id));
  return base::Ok();
}

base::Result<sharing::Collection> FakeDelegateCore::CreateCollection(const std::string& full_name) {
  BX_TRY(Call("CreateCollection", full_name));
  // The id is not advanced here, so two creations return the same one unless the test changes it
  // between them.
  return sharing::Collection{.id = next_collection_id, .name = full_name, .full_name = full_name};
}

base::Result<> FakeDelegateCore::DeleteCollection(int64_t id) {
  return Call("DeleteCollection", base::Sprintf("%d", id));
}

base::Result<> FakeDelegateCore::SetCollectionTitle(int64_t id, const std::string& title) {
  return Call("SetCollectionTitle", base::Sprintf("%d %s", id, title));
}

base::Result<> FakeDelegateCore::SetCollectionCover(int64_t id, int64_t media_id) {
  return Call("SetCollectionCover", base::Sprintf("%d %d", id, media_id));
}

base::Result<> FakeDelegateCore::AddToCollection(int64_t id, MediaIdSpan ids) {
  return Call("AddToCollection", base::Sprintf("%d %s", id, Ids(ids)));
}

base::Result<> FakeDelegateCore::RemoveFromCollection(int64_t id, MediaIdSpan ids) {
  return Call("RemoveFromCollection", base::Sprintf("%d %s", id, Ids(ids)));
}

base::Result<sharing::FolderTreeItemList> FakeDelegateCore::GetCollectionsAtPath(
    const std::string& path) {
  // Paths are recorded in quotes, so an empty path or one with spaces can be told apart in the
  // record.
  BX_TRY(Call("GetCollectionsAtPath", base::Sprintf("%q", path)));
  // The same items come back for any path; only the record shows which one was asked for.
  return folder_items;
}

base::Result<> FakeDelegateCore::CreateFolder(const std::string& parent, const std::string& name) {
  return Call("CreateFolder", base::Sprintf("%q %q", parent, name));
}

base::Result<> FakeDelegateCore::DeleteFolder(const std::string& path) {
  return Call("DeleteFolder", base::Sprintf("%q", path));
}

base::Result<> FakeDelegateCore::RenameFolder(const std::string& path, const std::string& name) {
  return Call("RenameFolder", base::Sprintf("%q %q", path, name));
}

base::Result<> FakeDelegateCore::MoveFolder(const std::string& path, const std::string& new_path) {
  return Call("MoveFolder", base::Sprintf("%q %q", path, new_path));
}

base::Result<> FakeDelegateCore::MoveCollection(int64_t id, const std::string& path) {
  return Call("MoveCollection", base::Sprintf("%d %q", id, path));
}

std::vector<library::Filter> FakeDelegateCore::GetSearchFilter() {
  (void)Call("GetSearchFilter", "");
  return filters;
}

std::vector<library::Filter> FakeDelegateCore::GetSearchAutocomplete(const base::Context&,
                                                                     std::string_view text) {
  (void)Call("GetSearchAutocomplete", text);
  // The suggestions are not filtered by the text, and a failure set for this op is dropped.
  return suggestions;
}

base::Result<std::vector<facade::SearchCategory>> FakeDelegateCore::GetSearchCategories(
    const base::Context&) {
  BX_TRY(Call("GetSearchCategories", ""));
  return categories;
}

base::Result<std::vector<facade::SearchSample>> FakeDelegateCore::GetSearchSamples(
    const base::Context&, std::string_view category_id) {
  BX_TRY(Call("GetSearchSamples", category_id));
  // The category appears only in the record and does not select the samples.
  return samples;
}

base::Result<> FakeDelegateCore::MergePersons(const base::Context&, MediaIdSpan person_ids) {
  return Call("MergePersons", Ids(person_ids));
}

base::Result<> FakeDelegateCore::RenamePerson(const base::Context&, int64_t person_id,
                                              const std::string& name) {
  return Call("RenamePerson", base::Sprintf("%d %s", person_id, name));
}

base::Result<> FakeDelegateCore::RunTask(const base::Context& ctx, std::string_view name,
                                         app::AsyncTaskObserver& observer) {
  BX_TRY(Call("RunTask", name));
  // Without a task the run succeeds at once. Otherwise the task runs on the caller's thread with
  // mu_ free, so it may call the fake itself, and its result is returned.
  return task ? task(ctx, observer) : base::Ok();
}

}  // namespace brendolax::host::testing
