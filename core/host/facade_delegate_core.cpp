/*
 * Turns what the screens' delegates ask into calls on the facade, and the facade's answers into
 * the types the delegates read. Search categories, samples and metadata are copied field by field
 * from library structs into host-side ones, and a failed search call ends the method before any
 * copying starts. Collection and folder requests arrive without a context, so a background one is
 * supplied here. Simpler forwards sit inline in the header.
 */
#include "core/host/facade_delegate_core.h"

#include <memory>

namespace brendolax::host {
namespace {

// Stands in for the context that the collection and folder methods have no parameter for, so their
// callers cannot cancel them through one.
base::Context DelegateContext() { return base::Context::Background(); }

// Fields are matched by name: one added to facade::SearchSample keeps its default until it is
// listed here, in declaration order as designated initializers require.
facade::SearchSample ShellSample(const library::SearchSample &s) {
  return {.id = s.id,
          .name = s.name,
          .item_count = s.item_count,
          .thumb_file = s.thumb_file,
          .media_id = s.media_id,
          .query = s.query};
}

// Keeps the library's order; an empty input gives an empty list.
std::vector<facade::SearchSample> ShellSamples(const std::vector<library::SearchSample> &found) {
  std::vector<facade::SearchSample> samples;
  samples.reserve(found.size());
  for (const library::SearchSample &s : found) samples.push_back(ShellSample(s));
  return samples;
}

}  // namespace

std::optional<MediumDetails> FacadeDelegateCore::GetMetaData(int64_t id) {
  const std::optional<library::MediaMetaData> found = facade_.GetMetaData(id);
  if (!found) return std::nullopt;
  MediumDetails details{.size_human = found->size_human,
                        .name = found->name,
                        .dimensions = found->dimensions,
                        .date = found->date,
                        .week_day = found->week_day,
                        .time = found->time,
                        .time_zone = found->time_zone,
                        .camera = found->camera,
                        .capture_details = found->capture_details,
                        .description = found->description};
  // Latitude goes first because GridDelegate::GetMetaData unpacks the pair by position. Without
  // coordinates gps stays unset, and the viewer's hasgps flag is then not raised.
  if (found->gps_coordinates) {
    details.gps = {found->gps_coordinates->lat, found->gps_coordinates->lng};
  }
  return details;
}

base::Result<std::string> FacadeDelegateCore::ReceiveLocalUrlAndClearStaleReference(
    const base::Context &ctx, const db::Medium &medium) {
  // The caller's row stays as read: only the store forgets the reference.
  db::Medium row = medium;
  // The facade wants a mutable row while the caller's is const, so it gets the copy; whatever it
  // changes there ends with this call.
  return facade_.ReceiveLocalUrlAndClearStaleReference(ctx, &row);
}

base::Result<std::vector<facade::SearchCategory>> FacadeDelegateCore::GetSearchCategories(
    const base::Context &ctx) {
  const std::vector<library::SearchCategory> found = BX_TRY(facade_.ScreenSearchCategories(ctx));
  std::vector<facade::SearchCategory> categories;
  categories.reserve(found.size());
  for (const library::SearchCategory &c : found) {
    // The samples go behind a shared pointer to const, so copying a category shares one list
    // instead of duplicating it. A category without samples still gets a non-null pointer, to an
    // empty list.
    categories.push_back({.id = c.id,
                          .name = c.name,
                          .search_samples = std::make_shared<const facade::SearchSampleList>(
                              ShellSamples(c.samples))});
  }
  return categories;
}

base::Result<std::vector<facade::SearchSample>> FacadeDelegateCore::GetSearchSamples(
    const base::Context &ctx, std::string_view category_id) {
  return ShellSamples(BX_TRY(facade_.ScreenSearchSamples(ctx, category_id)));
}

// Nothing is returned, so a caller learns of the result by looking into the cache later, as
// GridDelegate does.
void FacadeDelegateCore::RequestCache(int64_t id, std::string_view rep, bool deferred) {
  if (deferred) {
    facade_.RequestCacheDeferred(id, rep);
  } else {
    facade_.RequestCache(id, rep);
  }
}

base::Result<> FacadeDelegateCore::AddToBackupBulk(MediaIdSpan ids) {
  // Copies the ids out of the span into the list type the bulk call takes; order and duplicates
  // are kept.
  return facade_.AddToBackupBulk(facade::VectorIDList({ids.begin(), ids.end()}));
}

base::Result<sharing::Collection> FacadeDelegateCore::CreateCollection(
    const std::string &full_name) {
  return facade_.CreateCollection(DelegateContext(), full_name);
}

base::Result<> FacadeDelegateCore::DeleteCollection(int64_t id) {
  return facade_.DeleteCollection(DelegateContext(), id);
}

base::Result<> FacadeDelegateCore::SetCollectionTitle(int64_t id, const std::string &title) {
  return facade_.SetCollectionTitle(DelegateContext(), id, title);
}

base::Result<> FacadeDelegateCore::SetCollectionCover(int64_t id, int64_t media_id) {
  return facade_.SetCollectionCover(DelegateContext(), id, media_id);
}

base::Result<> FacadeDelegateCore::AddToCollection(int64_t id, MediaIdSpan ids) {
  return facade_.AddToCollection(DelegateContext(), id, ids);
}

base::Result<> FacadeDelegateCore::RemoveFromCollection(int64_t id, MediaIdSpan ids) {
  return facade_.RemoveFromCollection(DelegateContext(), id, ids);
}

base::Result<sharing::FolderTreeItemList> FacadeDelegateCore::GetCollectionsAtPath(
    const std::string &path) {
  return facade_.GetCollectionsAtPath(DelegateContext(), path);
}

base::Result<> FacadeDelegateCore::CreateFolder(const std::string &parent,
                                                const std::string &name) {
  // Any value the facade gives on success is dropped, as this interface reports just success or
  // the error.
  BX_TRY(facade_.CreateFolder(DelegateContext(), parent, name));
  return base::Ok();
}

base::Result<> FacadeDelegateCore::DeleteFolder(const std::string &path) {
  return facade_.DeleteFolder(DelegateContext(), path);
}

base::Result<> FacadeDelegateCore::RenameFolder(const std::string &path, const std::string &name) {
  return facade_.RenameFolder(DelegateContext(), path, name);
}

base::Result<> FacadeDelegateCore::MoveFolder(const std::string &path,
                                              const std::string &new_path) {
  return facade_.MoveFolder(DelegateContext(), path, new_path);
}

base::Result<> FacadeDelegateCore::MoveCollection(int64_t id, const std::string &path) {
  return facade_.MoveCollection(DelegateContext(), id, path);
}

}  // namespace brendolax::host
