// Observers and view models that write every call they receive, as one line of text,
// into a shared CallLog, for the tests of the observer hub, the adapters and the layers
// above them. A call can be made to throw, as a failing observer would.
//
//   testing::CallLog log;
//   hub.RegisterGridObserver(std::make_shared<testing::RecordingGridObserver>("grid", log));
//   hub.MediaRemoved(7);
//   EXPECT_THAT(log.Take(), ElementsAre("grid MediaRemoved 7"));
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/observers.h"
#include "core/app/view_model_changes.h"

namespace brendolax::app::testing {

// The list that all recorders of a test write to. They keep a reference to it, so it must outlive
// them. Calls may come from several threads; their lines then stand in the order in which they got
// the lock.
class CallLog {
 public:
  // Records "<name> <call>"; throws when the whole line starts with the text given to
  // ThrowOn.
  void Add(std::string_view name, std::string_view call);
  // The prefix is compared with the whole line, name included. "grid" therefore also hits lines of
  // "grid-vm"; "grid " with the space hits only the recorder named "grid", and "grid MediaRemoved"
  // only that call.
  void ThrowOn(std::string prefix);
  // The calls so far, which are then forgotten.
  std::vector<std::string> Take();

 private:
  // Guards both the list and the prefix.
  std::mutex mu_;
  std::vector<std::string> calls_;
  // While this is empty, no call throws.
  std::string throw_on_;
};

// "<id> state=<state> url=<url>", and error=<message> when there is one.
std::string Describe(const MediaItem& item);

// The shared part of the recorders: a name and the log to write to. They inherit it as protected,
// so code outside sees only the observer or view model interface.
class Recorder {
 protected:
  Recorder(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  // Can be const although it adds a line, because the log is a reference and not part of this
  // object's state.
  void Add(std::string_view call) const { log_.Add(name_, call); }
  // Also what Identifier returns in the observers, so the name in a line is the one the observer
  // is known by. Give observers on one log different names, or their lines can't be told apart.
  std::string name_;
  CallLog& log_;
};

// Left open for deriving, unlike the other recorders, because the progress variant below builds on
// it. It does not take upload progress itself.
class RecordingGridObserver : public GridObserver, protected Recorder {
 public:
  RecordingGridObserver(std::string name, CallLog& log) : Recorder(std::move(name), log) {}
  std::string Identifier() const override { return name_; }
  void MediaAdded(const SharedMediaItem& item) override;
  void MediaHideChanged(int64_t id, bool hidden) override;
  void MediaLikeChanged(int64_t id, bool liked) override;
  void MediaRemoved(int64_t id) override;
  void MediaStateUpdated(int64_t id, int64_t state) override;
  void MediaThumbUpdated(int64_t id, const std::string& file) override;
  void ReloadGrid() override;
};

// One object with two interfaces: a grid observer that also takes upload progress. Both kinds of
// call go to the same log under the same name, so their order can be checked. Use the plain grid
// recorder for an observer without progress.
class RecordingProgressGridObserver final : public RecordingGridObserver,
                                            public UploadProgressObserver {
 public:
  using RecordingGridObserver::RecordingGridObserver;
  void UploadProgress(int64_t id, int64_t uploaded_bytes, int64_t total_bytes) override;
};

// Its lines carry ids only, with the collection's id before the medium's.
class RecordingCollectionObserver final : public CollectionObserver, protected Recorder {
 public:
  RecordingCollectionObserver(std::string name, CallLog& log) : Recorder(std::move(name), log) {}
  std::string Identifier() const override { return name_; }
  void OnCollectionCreated(int64_t collection_id) override;
  void OnCollectionDeleted(int64_t collection_id) override;
  void OnCollectionUpdated(int64_t collection_id) override;
  void OnMediaAdded(int64_t collection_id, int64_t media_id) override;
  void OnMediaRemoved(int64_t collection_id, int64_t media_id) override;
};

// Records the state text and the pending count of each change.
class RecordingIndexObserver final : public IndexObserver, protected Recorder {
 public:
  RecordingIndexObserver(std::string name, CallLog& log) : Recorder(std::move(name), log) {}
  std::string Identifier() const override { return name_; }
  void IndexStateChanged(const IndexState& state) override;
};

// Apart from MediaRemoved, which has just an id, the calls carry the whole item, so their lines
// show its state and url as they were at the time of the call.
class RecordingDesktopSyncObserver final : public DesktopSyncObserver, protected Recorder {
 public:
  RecordingDesktopSyncObserver(std::string name, CallLog& log) : Recorder(std::move(name), log) {}
  std::string Identifier() const override { return name_; }
  void MediaAdded(const SharedMediaItem& item) override;
  void MediaDone(const SharedMediaItem& item) override;
  void MediaFailed(const SharedMediaItem& item, const std::string& message) override;
  void MediaProcessing(const SharedMediaItem& item) override;
  void MediaRemoved(int64_t id) override;
  void MediaUploading(const SharedMediaItem& item) override;
};

// Shares several call names with the grid recorder and writes them in the same form, so in a
// common log only the name tells the two apart.
class RecordingMediaObserver final : public MediaObserver, protected Recorder {
 public:
  RecordingMediaObserver(std::string name, CallLog& log) : Recorder(std::move(name), log) {}
  std::string Identifier() const override { return name_; }
  void MediaAdded(const db::Medium& medium) override;
  void MediaHideChanged(int64_t id, bool hidden) override;
  void MediaLikeChanged(int64_t id, bool liked) override;
  void MediaRemoved(int64_t id) override;
  void MediaStateUpdated(int64_t id, int64_t state) override;
};

// The view model recorders have a fixed name in place of one chosen by the test: lines start with
// "grid-vm". Two of them on one log would look alike.
class RecordingGridChanges final : public GridChanges, protected Recorder {
 public:
  explicit RecordingGridChanges(CallLog& log) : Recorder("grid-vm", log) {}
  void MediaChanged(int64_t id) override;
  void MediaHideChanged(int64_t id, bool hidden) override;
  void MediaLikeChanged(int64_t id, bool liked) override;
  void MediaStateUpdated(int64_t id, int64_t state) override;
  void MediaUploadProgressUpdated(int64_t id, int64_t uploaded_bytes, int64_t total_bytes) override;
  void ReloadGrid() override;
  void ScheduleReloadGrid() override;
  void ReloadCollectionGrid(int64_t collection_id) override;
};

// Lines start with "album-vm". Whether an album is active is not looked at: each call is recorded.
class RecordingAlbumChanges final : public AlbumChanges, protected Recorder {
 public:
  explicit RecordingAlbumChanges(CallLog& log) : Recorder("album-vm", log) {}
  void RefreshInBackgroundIfActive() override;
  void RefreshCoverInBackgroundIfActive(int64_t media_id) override;
};

// Lines start with "widget-vm", which keeps its MediaChanged apart from the grid's call of the
// same name.
class RecordingWidgetChanges final : public WidgetChanges, protected Recorder {
 public:
  explicit RecordingWidgetChanges(CallLog& log) : Recorder("widget-vm", log) {}
  void MediaChanged(int64_t id) override;
};

}  // namespace brendolax::app::testing
