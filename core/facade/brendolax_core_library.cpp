// The facade's library operations: media reads and actions, metadata edits, addresses and
// cache requests, the search filters and categories, the index and the persons.
#include "core/facade/brendolax_core.h"

namespace brendolax::facade {
namespace {

// How many media a bulk trash request sent, unless it failed part-way.
base::Result<int64_t> SentOrFailure(library::BulkTrashResult result) {
  // A failed status wins over the count: the error is returned and result.sent is dropped. A
  // request that sent 200 media and then failed gives the caller the error, not 200, so a caller
  // cannot learn from TrashAll or EmptyTrashSync how far a failed run got.
  if (!result.status) return std::move(result.status).error();
  return result.sent;
}

}  // namespace

base::Result<std::vector<MediaItem>> BrendolaxCore::GetMedia(std::string_view query) {
  return areas_->library().reads().GetMedia(query);
}
// The signature has no room for an error: an empty optional is the one way to say that there is no
// item to give, where GetMedia can also return a failure.
std::optional<MediaItem> BrendolaxCore::GetItem(int64_t id) {
  return areas_->library().reads().GetItem(id);
}
// The plain bool has no separate failure value, so a caller cannot tell a false answer from a
// lookup that went wrong.
bool BrendolaxCore::ItemHasCollections(int64_t id) {
  return areas_->library().reads().ItemHasCollections(id);
}
base::Result<std::string> BrendolaxCore::GetAllKnownLocalIdentifiers(const base::Context& ctx) {
  return areas_->library().reads().GetAllKnownLocalIdentifiers(ctx);
}
std::optional<library::MediaMetaData> BrendolaxCore::GetMetaData(int64_t id) {
  return areas_->library().details().GetMetaData(id);
}
// This edit goes to the details area, while the edits of one medium further down go to edits(); a
// rule that must hold for both has to be kept in both places. An empty coordinates optional says
// that no position was passed. The capture time is text here, whereas UpdateMediaTimestamp takes a
// number.
base::Result<> BrendolaxCore::BulkEditMetadata(const base::Context& ctx,
                                               const std::vector<int64_t>& ids,
                                               std::optional<library::GPSCoordinates> coordinates,
                                               std::string_view capture_time) {
  return areas_->library().details().BulkEditMetadata(ctx, ids, coordinates, capture_time);
}
std::vector<library::Filter> BrendolaxCore::GetSearchFilter() {
  return areas_->library().filters().GetSearchFilter();
}
base::Result<std::vector<library::SearchLabel>> BrendolaxCore::GetSearchLabels(int64_t id) {
  return areas_->library().filters().GetSearchLabels(id);
}
std::vector<library::Filter> BrendolaxCore::GetSearchAutocomplete(std::string_view typed) {
  return areas_->library().filters().GetSearchAutocomplete(typed);
}
// The overload without a context goes to its own overload in the filter area. A caller that wants
// to hand over its own cancellation has to use this one. Neither form can report an error, as both
// return a plain vector.
std::vector<library::Filter> BrendolaxCore::GetSearchAutocomplete(const base::Context& ctx,
                                                                  std::string_view typed) {
  return areas_->library().filters().GetSearchAutocomplete(ctx, typed);
}

// The span does not own the ids, so the caller's storage has to stay valid for the length of the
// call. The same holds for the other operations here that take a span.
base::Result<> BrendolaxCore::LikeItems(std::span<const int64_t> ids) {
  return areas_->library().actions().LikeItems(ids);
}
base::Result<> BrendolaxCore::UnLikeItems(std::span<const int64_t> ids) {
  return areas_->library().actions().UnLikeItems(ids);
}
base::Result<> BrendolaxCore::HideItems(std::span<const int64_t> ids) {
  return areas_->library().actions().HideItems(ids);
}
base::Result<> BrendolaxCore::UnHideItems(std::span<const int64_t> ids) {
  return areas_->library().actions().UnHideItems(ids);
}
base::Result<> BrendolaxCore::TrashItems(std::span<const int64_t> ids) {
  return areas_->library().actions().TrashItems(ids);
}
base::Result<> BrendolaxCore::UnTrashItems(std::span<const int64_t> ids) {
  return areas_->library().actions().UnTrashItems(ids);
}
base::Result<> BrendolaxCore::LikeItem(int64_t id) {
  return areas_->library().actions().LikeItem(id);
}
base::Result<> BrendolaxCore::UnLikeItem(int64_t id) {
  return areas_->library().actions().UnLikeItem(id);
}
base::Result<> BrendolaxCore::HideItem(int64_t id) {
  return areas_->library().actions().HideItem(id);
}
base::Result<> BrendolaxCore::UnHideItem(int64_t id) {
  return areas_->library().actions().UnHideItem(id);
}
base::Result<> BrendolaxCore::TrashItem(int64_t id) {
  return areas_->library().actions().TrashItem(id);
}
base::Result<> BrendolaxCore::UnTrashItem(int64_t id) {
  return areas_->library().actions().UnTrashItem(id);
}
// The ids arrive as one string and are passed on unparsed, so the format is a matter for the
// actions area. Callers that already hold numbers can use TrashItems and skip the text form.
base::Result<> BrendolaxCore::TrashItemsString(std::string_view ids) {
  return areas_->library().actions().TrashItemsString(ids);
}
base::Result<> BrendolaxCore::UnTrashItemsString(std::string_view ids) {
  return areas_->library().actions().UnTrashItemsString(ids);
}
base::Result<> BrendolaxCore::DeleteItem(int64_t id) {
  return areas_->library().actions().DeleteItem(id);
}
// EmptyTrash and EmptyTrashSync take different paths: this one runs in the actions area, without a
// context or a count, the other in bulk_trash, with both. A change to one does not reach the other
// through the facade.
base::Result<> BrendolaxCore::EmptyTrash() { return areas_->library().actions().EmptyTrash(); }
base::Result<> BrendolaxCore::IgnoreUploadItem(int64_t id) {
  return areas_->library().actions().IgnoreUploadItem(id);
}
base::Result<> BrendolaxCore::UpdateMediaDescription(int64_t id, std::string_view text) {
  return areas_->library().edits().UpdateMediaDescription(id, text);
}
// The time is in whole seconds since the Unix epoch, so a value in milliseconds has to be divided
// first: 1700000000000 becomes 1700000000.
base::Result<> BrendolaxCore::UpdateMediaTimestamp(int64_t id, int64_t unix_seconds) {
  return areas_->library().edits().UpdateMediaTimestamp(id, unix_seconds);
}
// Latitude comes first. Both are doubles, so swapped arguments compile without a warning.
base::Result<> BrendolaxCore::UpdateMediaGPS(int64_t id, double latitude, double longitude) {
  return areas_->library().edits().UpdateMediaGPS(id, latitude, longitude);
}
base::Result<> BrendolaxCore::RemoveMediaGPS(int64_t id) {
  return areas_->library().edits().RemoveMediaGPS(id);
}
// The debug line is written before the guard is entered, so the call leaves a trace even if the
// work is stopped inside. SentOrFailure runs within the lambda, which makes the guarded block
// yield the same Result<int64_t> that the facade returns. Capturing ctx by reference is enough,
// because the lambda has finished by the time its value is returned.
base::Result<int64_t> BrendolaxCore::TrashAll(const base::Context& ctx) {
  core_->logger().Debug("called TrashAll");
  return core_->GuardedTimed(
      "TrashAll", [&] { return SentOrFailure(areas_->library().bulk_trash().TrashAll(ctx)); });
}
// This follows the same steps as TrashAll: log, guard and time, then turn the bulk result into a
// count or an error. The count is the number of media sent, as SentOrFailure hands it over.
base::Result<int64_t> BrendolaxCore::EmptyTrashSync(const base::Context& ctx) {
  core_->logger().Debug("called EmptyTrashSync");
  return core_->GuardedTimed("EmptyTrashSync", [&] {
    return SentOrFailure(areas_->library().bulk_trash().EmptyTrashSync(ctx));
  });
}

// The address is built inside Guarded. The facade test shows for the core's guard that a stop
// inside the block is recorded and answered with an empty value, for a string "". A plain string
// cannot carry an error, so callers should be ready for an empty address.
std::string BrendolaxCore::GetMediaUrl(int64_t id, std::string_view display_name) {
  return Guarded([&] { return areas_->library().addresses().GetMediaUrl(id, display_name); });
}
std::string BrendolaxCore::GetVideoUrl(int64_t id) {
  return Guarded([&] { return areas_->library().addresses().GetVideoUrl(id); });
}
// Unlike the two address methods above, this one returns a Result, so an ordinary failure reaches
// the caller as an error and not as an empty string.
base::Result<std::string> BrendolaxCore::GetMediaFile(int64_t id, std::string_view display_name) {
  return Guarded([&] { return areas_->library().addresses().GetMediaFile(id, display_name); });
}
// The facade adds no guard of its own here, nor to the two local address methods below.
std::string BrendolaxCore::GetFaceUrl(int64_t face_id) {
  return areas_->library().addresses().GetFaceUrl(face_id);
}
std::string BrendolaxCore::ReceiveLocalUrl(const db::Medium& medium) {
  return areas_->library().addresses().ReceiveLocalUrl(medium);
}
// The medium is passed as a mutable pointer, while ReceiveLocalUrl takes it as const. The caller's
// object may therefore differ after this call, and fields copied from it earlier should be read
// again.
base::Result<std::string> BrendolaxCore::ReceiveLocalUrlAndClearStaleReference(
    const base::Context& ctx, db::Medium* medium) {
  return areas_->library().addresses().ReceiveLocalUrlAndClearStaleReference(ctx, medium);
}
// Another overload takes the second argument as std::string and goes straight to the core, not to
// the maintenance area. A std::string argument selects that one and a std::string_view this one. A
// bare string literal converts to both equally well and is ambiguous, so callers have to name the
// type they mean.
void BrendolaxCore::RequestCache(int64_t media_id, std::string_view display_name) {
  Guarded([&] { areas_->maintenance().requests().RequestCache(media_id, display_name); });
}
void BrendolaxCore::RequestCacheDeferred(int64_t media_id, std::string_view display_name) {
  Guarded([&] { areas_->maintenance().requests().RequestCacheDeferred(media_id, display_name); });
}

// This returns nothing, so a failure to start cannot be seen from the call. WaitForIndex is the
// counterpart for a caller that needs the index run to have ended.
void BrendolaxCore::StartIndex(const base::Context& ctx) {
  areas_->maintenance().index().StartIndex(ctx);
}
void BrendolaxCore::StopIndex() { areas_->maintenance().index().StopIndex(); }
void BrendolaxCore::WaitForIndex() { areas_->maintenance().index().WaitForIndex(); }
// The synchronous form is wrapped in Guarded at this level, whereas StartIndex and StopIndex
// forward directly.
void BrendolaxCore::StartIndexSync(const base::Context& ctx) {
  Guarded([&] { areas_->maintenance().index().StartIndexSync(ctx); });
}
// Index observers are kept in the core's hub and not in an area. The shared pointer is moved in,
// so a caller that wants to unregister later must keep its own copy: UnregisterIndexObserver needs
// a reference to the observer.
void BrendolaxCore::RegisterIndexObserver(std::shared_ptr<IndexObserver> observer) {
  core_->hub().RegisterIndexObserver(std::move(observer));
}
void BrendolaxCore::UnregisterIndexObserver(const IndexObserver& observer) {
  core_->hub().UnregisterIndexObserver(observer);
}
base::Result<> BrendolaxCore::ResetSearchIndex(const base::Context& ctx) {
  return areas_->maintenance().index().ResetSearchIndex(ctx);
}
base::Result<> BrendolaxCore::ResetFaceIndex(const base::Context& ctx) {
  return areas_->maintenance().index().ResetFaceIndex(ctx);
}
base::Result<> BrendolaxCore::ClusterFaces(const base::Context& ctx, bool reset) {
  return areas_->maintenance().index().ClusterFaces(ctx, reset);
}
// The parameters travel as one value, so changing a single field means reading the set with
// GetFaceRecognitionParameters, altering that field and passing the whole set back.
base::Result<> BrendolaxCore::SetFaceRecognitionParameters(const base::Context& ctx,
                                                           library::FaceRecognitionParams params) {
  return areas_->maintenance().index().SetFaceRecognitionParameters(ctx, params);
}
library::FaceRecognitionParams BrendolaxCore::GetFaceRecognitionParameters() {
  return areas_->maintenance().index().GetFaceRecognitionParameters();
}

base::Result<std::vector<library::SearchCategory>> BrendolaxCore::GetSearchCategories(
    const base::Context& ctx) {
  return areas_->library().search_categories().GetSearchCategories(ctx);
}
base::Result<std::vector<library::SearchSample>> BrendolaxCore::GetSearchSamples(
    const base::Context& ctx, std::string_view category_id) {
  return areas_->library().search_categories().GetSearchSamples(ctx, category_id);
}
base::Result<> BrendolaxCore::RenamePerson(const base::Context& ctx, int64_t person_id,
                                           std::string_view name) {
  return areas_->library().persons().RenamePerson(ctx, person_id, name);
}
// The ids are one string here, while ScreenMergePersons takes them as numbers and calls Merge, a
// different method of the same area.
base::Result<> BrendolaxCore::MergePersons(const base::Context& ctx, std::string_view ids) {
  return areas_->library().persons().MergePersons(ctx, ids);
}
// The face comes first and the person second, as in RemoveFaceFromPerson. Both are int64_t, so the
// compiler does not notice a swap.
base::Result<> BrendolaxCore::MoveFaceToPerson(const base::Context& ctx, int64_t face_id,
                                               int64_t person_id) {
  return areas_->library().persons().MoveFaceToPerson(ctx, face_id, person_id);
}
base::Result<> BrendolaxCore::RemoveFaceFromPerson(const base::Context& ctx, int64_t face_id,
                                                   int64_t person_id) {
  return areas_->library().persons().RemoveFaceFromPerson(ctx, face_id, person_id);
}
base::Result<std::vector<library::Face>> BrendolaxCore::GetFacesForMedium(const base::Context& ctx,
                                                                          int64_t medium_id) {
  return areas_->library().persons().GetFacesForMedium(ctx, medium_id);
}
base::Result<std::string> BrendolaxCore::GetFaceThumbnail(const base::Context& ctx, int64_t face_id,
                                                          bool small) {
  return areas_->library().persons().GetFaceThumbnail(ctx, face_id, small);
}
// The order is reversed compared with MoveFaceToPerson: the person comes first, then the face. To
// give person 7 the face 42, pass (ctx, 7, 42).
base::Result<> BrendolaxCore::SetFaceThumbnail(const base::Context& ctx, int64_t person_id,
                                               int64_t face_id) {
  return areas_->library().persons().SetFaceThumbnail(ctx, person_id, face_id);
}
base::Result<> BrendolaxCore::SetPersonHidden(const base::Context& ctx, int64_t person_id,
                                              bool hidden) {
  return areas_->library().persons().SetPersonHidden(ctx, person_id, hidden);
}
// The Screen methods from here on reach the same areas as their namesakes above but call other
// methods: Categories where GetSearchCategories calls the method of its own name, and likewise
// Samples, Rename and Merge. When behaviour changes, check both entry points.
base::Result<std::vector<library::SearchCategory>> BrendolaxCore::ScreenSearchCategories(
    const base::Context& ctx) {
  return areas_->library().search_categories().Categories(ctx);
}
base::Result<std::vector<library::SearchSample>> BrendolaxCore::ScreenSearchSamples(
    const base::Context& ctx, std::string_view category_id) {
  return areas_->library().search_categories().Samples(ctx, category_id);
}
base::Result<> BrendolaxCore::ScreenRenamePerson(const base::Context& ctx, int64_t person_id,
                                                 std::string_view name) {
  return areas_->library().persons().Rename(ctx, person_id, name);
}
base::Result<> BrendolaxCore::ScreenMergePersons(const base::Context& ctx,
                                                 std::span<const int64_t> ids) {
  return areas_->library().persons().Merge(ctx, ids);
}

}  // namespace brendolax::facade
