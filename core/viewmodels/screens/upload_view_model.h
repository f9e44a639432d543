// The upload queue ("upload"): the media of the running upload pass with their state,
// byte progress and errors, and the progress of the pass. The core's upload task and the
// upload service's byte progress fill it from up to five workers at once; shells only
// receive its states.
//
// Byte progress is pushed only when it shows (the percentage or a size text changes) and,
// for an item that moves steadily, at most once per 250 ms; the first bytes, a new total,
// a step back and completion are pushed at once. Done items stay listed for 2 s and drop
// out at the first render after that. Items are listed by state (processing, uploading,
// confirming, waiting, done, failed), then by id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/clock.h"
#include "core/base/error.h"
#include "core/viewmodels/screens/byte_text.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

// The item states: the upload states of media rows, and -10 for the queue's failed items.
inline constexpr int64_t kUploadFailed = -10;
inline constexpr int64_t kUploadPending = -5;
inline constexpr int64_t kUploadProcessing = -4;
inline constexpr int64_t kUploadUploading = -3;
inline constexpr int64_t kUploadIndexing = -2;
inline constexpr int64_t kUploadDone = 1;

inline constexpr base::Duration kSuccessDisplayDuration = base::seconds(2);
inline constexpr base::Duration kProgressUpdateInterval = base::milliseconds(250);

class UploadViewModel {
 public:
  using Handler = viewmodels::ViewModel<UploadViewModelSnapshot>::Handler;

  explicit UploadViewModel(base::Clock& clock = base::SystemClock());

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  // Drops the done items shown long enough, then renders.
  UploadViewModelSnapshot Render() { return vm_.Render(); }
  // Render, encoded: built in an arena, which spares the thousands of small allocations
  // a large queue would cost.
  base::Result<std::string> GetSnapshotBytes();

  // Every operation pushes a state, also for an id the queue does not hold, except
  // SetItemProgress.
  //
  // Starts a pass: every item goes, the counters restart.
  void SetTotalItems(int64_t count);
  void SetRunning(bool running);
  // Replaces any item with the id. Names lose the bytes that are not UTF-8.
  void AddItem(int64_t id, int64_t type, int64_t state, std::string_view name,
               std::string_view local_reference, int64_t size);
  // Done counts the item as processed and starts its display time; pending again counts
  // it and drops it.
  void SetItemState(int64_t id, int64_t state);
  // Negative counts are 0; more bytes than the total are the total.
  void SetItemProgress(int64_t id, int64_t uploaded_bytes, int64_t total_bytes);
  // The item fails with the text; counted unless it was done or failed already.
  void SetItemError(int64_t id, std::string_view error);
  // Leaves the counters as they are.
  void RemoveItem(int64_t id);
  // The pass ended normally: only failed items stay, every item counts as processed.
  void SetFinished();

 private:
  struct Item {
    int64_t id = 0;
    int64_t type = 0;  // 0 photo, 1 video, 2 live or motion photo
    int64_t state = 0;
    std::string name;
    std::string local_reference;
    int64_t size = 0;
    int64_t uploaded_bytes = 0;
    int64_t total_bytes = 0;
    int32_t byte_percent = 0;  // of the two counts above
    std::string error_message;
    // Set while the item is done.
    std::optional<base::Time> finished_at;
    base::SteadyTime finished_steady{};
    std::optional<base::SteadyTime> last_progress_at;
    ByteText uploaded_text;
    ByteText total_text;

    // The percentage shown: 100 once done.
    int32_t Progress() const { return state == kUploadDone ? 100 : byte_percent; }
  };
  // After the byte counts changed in another way than by progress.
  static void UpdateTexts(Item& item);

  UploadViewModelSnapshot RenderLocked();
  void RenderLocked(UploadViewModelSnapshot& s);
  bool ShouldNotifyProgressLocked(const Item& item, int64_t prev_uploaded, int64_t prev_total,
                                  base::SteadyTime now) const;

  viewmodels::ViewModel<UploadViewModelSnapshot> vm_;
  base::Clock& clock_;
  // Guarded by vm_'s lock.
  std::unordered_map<int64_t, Item> items_;
  int64_t total_items_ = 0;
  int64_t processed_items_ = 0;  // done, failed or dropped
  bool called_finish_ = false;
  bool running_ = false;
};

}  // namespace brendolax::screens
