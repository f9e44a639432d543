/*
 * Turns calls on observers and view models into lines of text. Each method formats its arguments
 * and hands the text to Recorder's Add, which puts the recorder's name in front through
 * CallLog::Add. Recorders sharing one log thus form a single sequence, in which a test can check
 * order across objects. Tests compare these lines exactly, so a change to a format here breaks
 * their expectations.
 */
#include "core/app/testing/recording_observers.h"

#include <stdexcept>

#include "core/base/format.h"

namespace brendolax::app::testing {

using base::Sprintf;

void CallLog::Add(std::string_view name, std::string_view call) {
  std::string line = std::string(name) + " " + std::string(call);
  std::lock_guard lock(mu_);
  // The empty check is needed because every line starts with the empty text. The test must also
  // come before the line is moved away below.
  const bool fail = !throw_on_.empty() && line.starts_with(throw_on_);
  calls_.push_back(std::move(line));
  // Thrown after the line was stored, so a failing call still shows up in Take. The lock is still
  // held here, which keeps back() on this call's line.
  if (fail) throw std::runtime_error("observer failed: " + calls_.back());
}

void CallLog::ThrowOn(std::string prefix) {
  std::lock_guard lock(mu_);
  // Replaces the earlier prefix and stays in force for every matching call until it is set again;
  // empty text turns it off.
  throw_on_ = std::move(prefix);
}

std::vector<std::string> CallLog::Take() {
  std::lock_guard lock(mu_);
  // Swaps in an empty list under the lock, so a call arriving at the same time is either in this
  // result or in the next, never lost.
  return std::exchange(calls_, {});
}

std::string Describe(const MediaItem& item) {
  // The error part is added only when there is one, so an item without an error gives a line that
  // ends with its url.
  std::string text = Sprintf("%d state=%d url=%s", item.id, item.state, item.url);
  if (!item.error_message.empty()) text += " error=" + item.error_message;
  return text;
}

void RecordingGridObserver::MediaAdded(const SharedMediaItem& item) {
  // The item is dereferenced without a check, so callers must pass one that is not null. The same
  // holds for the desktop sync observer below.
  Add("MediaAdded " + Describe(*item));
}
void RecordingGridObserver::MediaHideChanged(int64_t id, bool hidden) {
  Add(Sprintf("MediaHideChanged %d %t", id, hidden));
}
void RecordingGridObserver::MediaLikeChanged(int64_t id, bool liked) {
  Add(Sprintf("MediaLikeChanged %d %t", id, liked));
}
void RecordingGridObserver::MediaRemoved(int64_t id) { Add(Sprintf("MediaRemoved %d", id)); }
void RecordingGridObserver::MediaStateUpdated(int64_t id, int64_t state) {
  Add(Sprintf("MediaStateUpdated %d %d", id, state));
}
void RecordingGridObserver::MediaThumbUpdated(int64_t id, const std::string& file) {
  Add(Sprintf("MediaThumbUpdated %d %s", id, file));
}
void RecordingGridObserver::ReloadGrid() { Add("ReloadGrid"); }

void RecordingProgressGridObserver::UploadProgress(int64_t id, int64_t uploaded_bytes,
                                                   int64_t total_bytes) {
  // Bytes done come before the total: id 7 with 50 of 200 bytes gives "UploadProgress 7 50/200".
  Add(Sprintf("UploadProgress %d %d/%d", id, uploaded_bytes, total_bytes));
}

void RecordingCollectionObserver::OnCollectionCreated(int64_t collection_id) {
  Add(Sprintf("OnCollectionCreated %d", collection_id));
}
void RecordingCollectionObserver::OnCollectionDeleted(int64_t collection_id) {
  Add(Sprintf("OnCollectionDeleted %d", collection_id));
}
void RecordingCollectionObserver::OnCollectionUpdated(int64_t collection_id) {
  Add(Sprintf("OnCollectionUpdated %d", collection_id));
}
void RecordingCollectionObserver::OnMediaAdded(int64_t collection_id, int64_t media_id) {
  // The collection comes first, then the medium: medium 9 added to collection 3 reads
  // "OnMediaAdded 3 9".
  Add(Sprintf("OnMediaAdded %d %d", collection_id, media_id));
}
void RecordingCollectionObserver::OnMediaRemoved(int64_t collection_id, int64_t media_id) {
  Add(Sprintf("OnMediaRemoved %d %d", collection_id, media_id));
}

void RecordingIndexObserver::IndexStateChanged(const IndexState& state) {
  // The state is written in quotes, which expectations have to include.
  Add(Sprintf("IndexStateChanged %q %d", state.state, state.pending));
}

void RecordingDesktopSyncObserver::MediaAdded(const SharedMediaItem& item) {
  Add("MediaAdded " + Describe(*item));
}
void RecordingDesktopSyncObserver::MediaDone(const SharedMediaItem& item) {
  Add("MediaDone " + Describe(*item));
}
void RecordingDesktopSyncObserver::MediaFailed(const SharedMediaItem& item,
                                               const std::string& message) {
  // The message passed with the call is written apart from the item's own error, so a line can
  // hold both "error=" and "message=".
  Add("MediaFailed " + Describe(*item) + " message=" + message);
}
void RecordingDesktopSyncObserver::MediaProcessing(const SharedMediaItem& item) {
  Add("MediaProcessing " + Describe(*item));
}
void RecordingDesktopSyncObserver::MediaRemoved(int64_t id) { Add(Sprintf("MediaRemoved %d", id)); }
void RecordingDesktopSyncObserver::MediaUploading(const SharedMediaItem& item) {
  Add("MediaUploading " + Describe(*item));
}

void RecordingMediaObserver::MediaAdded(const db::Medium& medium) {
  // This observer gets the database row and not a media item, so only the id is written; the word
  // "row" sets the line apart from the other MediaAdded lines.
  Add(Sprintf("MediaAdded row %d", medium.id));
}
void RecordingMediaObserver::MediaHideChanged(int64_t id, bool hidden) {
  Add(Sprintf("MediaHideChanged %d %t", id, hidden));
}
void RecordingMediaObserver::MediaLikeChanged(int64_t id, bool liked) {
  Add(Sprintf("MediaLikeChanged %d %t", id, liked));
}
void RecordingMediaObserver::MediaRemoved(int64_t id) { Add(Sprintf("MediaRemoved %d", id)); }
void RecordingMediaObserver::MediaStateUpdated(int64_t id, int64_t state) {
  Add(Sprintf("MediaStateUpdated %d %d", id, state));
}

void RecordingGridChanges::MediaChanged(int64_t id) { Add(Sprintf("MediaChanged %d", id)); }
void RecordingGridChanges::MediaHideChanged(int64_t id, bool hidden) {
  Add(Sprintf("MediaHideChanged %d %t", id, hidden));
}
void RecordingGridChanges::MediaLikeChanged(int64_t id, bool liked) {
  Add(Sprintf("MediaLikeChanged %d %t", id, liked));
}
void RecordingGridChanges::MediaStateUpdated(int64_t id, int64_t state) {
  Add(Sprintf("MediaStateUpdated %d %d", id, state));
}
void RecordingGridChanges::MediaUploadProgressUpdated(int64_t id, int64_t uploaded_bytes,
                                                      int64_t total_bytes) {
  // Has the same layout as UploadProgress above, but a different call name, so observer and view
  // model lines don't get mixed up.
  Add(Sprintf("MediaUploadProgressUpdated %d %d/%d", id, uploaded_bytes, total_bytes));
}
void RecordingGridChanges::ReloadGrid() { Add("ReloadGrid"); }
// Only records the request: no timer is started and no ReloadGrid line follows.
void RecordingGridChanges::ScheduleReloadGrid() { Add("ScheduleReloadGrid"); }
void RecordingGridChanges::ReloadCollectionGrid(int64_t collection_id) {
  Add(Sprintf("ReloadCollectionGrid %d", collection_id));
}

void RecordingAlbumChanges::RefreshInBackgroundIfActive() { Add("RefreshInBackgroundIfActive"); }
void RecordingAlbumChanges::RefreshCoverInBackgroundIfActive(int64_t media_id) {
  // Names the medium whose cover is concerned, whereas the refresh above has no argument and is
  // written as its bare name.
  Add(Sprintf("RefreshCoverInBackgroundIfActive %d", media_id));
}

void RecordingWidgetChanges::MediaChanged(int64_t id) { Add(Sprintf("MediaChanged %d", id)); }

}  // namespace brendolax::app::testing
