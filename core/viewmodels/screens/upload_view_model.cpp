#include "core/viewmodels/screens/upload_view_model.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/base/format.h"
#include "core/base/unicode.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {
namespace {

::UploadItemState ToProtoState(int64_t state) {
  switch (state) {
    case kUploadFailed:
      return UPLOAD_ITEM_STATE_FAILED;
    case kUploadPending:
      return UPLOAD_ITEM_STATE_PENDING;
    case kUploadProcessing:
      return UPLOAD_ITEM_STATE_PROCESSING;
    case kUploadUploading:
      return UPLOAD_ITEM_STATE_UPLOADING;
    case kUploadIndexing:
      return UPLOAD_ITEM_STATE_INDEXING;
    case kUploadDone:
      return UPLOAD_ITEM_STATE_DONE;
    default:
      return UPLOAD_ITEM_STATE_UNSPECIFIED;
  }
}

// The place of a state's group on screen; a state outside the list waits with the
// pending ones.
int DisplayRank(int64_t state) {
  switch (ToProtoState(state)) {
    case UPLOAD_ITEM_STATE_PROCESSING:
      return 0;
    case UPLOAD_ITEM_STATE_UPLOADING:
      return 1;
    case UPLOAD_ITEM_STATE_INDEXING:
      return 2;
    case UPLOAD_ITEM_STATE_DONE:
      return 4;
    case UPLOAD_ITEM_STATE_FAILED:
      return 5;
    default:
      return 3;
  }
}

// Percent of `part` (0 or more) in `whole` (above 0); in 128 bits where 64 would overflow.
int64_t Percent(int64_t part, int64_t whole) {
  if (part <= std::numeric_limits<int64_t>::max() / 100) return part * 100 / whole;
  return static_cast<int64_t>(static_cast<__int128>(part) * 100 / whole);
}

// The percentage of an upload, 0 while the total is unknown.
int32_t BytePercent(int64_t uploaded, int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(Percent(uploaded, total), 0, 100));
}

// The keys of the two size texts (byte_text.h): the uploaded bytes show once either count
// is known, the total once it is.
int64_t UploadedTextKey(int64_t uploaded, int64_t total) {
  return ByteText::KeyOf(uploaded, uploaded > 0 || total > 0);
}
int64_t TotalTextKey(int64_t total) { return ByteText::KeyOf(total, total > 0); }

}  // namespace

UploadViewModel::UploadViewModel(base::Clock& clock)
    : vm_([this] { return RenderLocked(); }), clock_(clock) {}

void UploadViewModel::UpdateTexts(Item& item) {
  item.uploaded_text.Update(UploadedTextKey(item.uploaded_bytes, item.total_bytes),
                            item.uploaded_bytes);
  item.total_text.Update(TotalTextKey(item.total_bytes), item.total_bytes);
}

base::Result<std::string> UploadViewModel::GetSnapshotBytes() {
  google::protobuf::Arena arena;
  auto* snapshot = google::protobuf::Arena::CreateMessage<UploadViewModelSnapshot>(&arena);
  {
    auto lock = vm_.Lock();
    RenderLocked(*snapshot);
  }
  // Every text of the queue is UTF-8 already (names and errors are made so where they
  // enter, size texts are ASCII), so the bytes are written without walking the message
  // for texts the reader would refuse.
  std::string bytes;
  if (!snapshot->SerializeToString(&bytes)) {
    return base::Errorf("failed to encode %s: the message is too large",
                        snapshot->GetDescriptor()->full_name());
  }
  return bytes;
}

UploadViewModelSnapshot UploadViewModel::RenderLocked() {
  UploadViewModelSnapshot s;
  RenderLocked(s);
  return s;
}

void UploadViewModel::RenderLocked(UploadViewModelSnapshot& s) {
  const base::SteadyTime now = clock_.SteadyNow();
  std::erase_if(items_, [&](const auto& entry) {
    const Item& item = entry.second;
    return item.finished_at && now > item.finished_steady + kSuccessDisplayDuration;
  });

  std::vector<const Item*> order;
  order.reserve(items_.size());
  for (const auto& [id, item] : items_) order.push_back(&item);
  std::ranges::sort(order, [](const Item* a, const Item* b) {
    const int rank_a = DisplayRank(a->state);
    const int rank_b = DisplayRank(b->state);
    return rank_a != rank_b ? rank_a < rank_b : a->id < b->id;
  });

  s.mutable_items()->Reserve(static_cast<int>(order.size()));
  for (const Item* item : order) {
    UploadItem* shown = s.add_items();
    shown->set_id(item->id);
    shown->set_type(static_cast<int32_t>(item->type));
    shown->set_state(ToProtoState(item->state));
    // Empty texts are the defaults; setting them would only allocate.
    if (!item->name.empty()) shown->set_name(item->name);
    if (!item->local_reference.empty()) shown->set_local_reference(item->local_reference);
    shown->set_size(item->size);
    if (!item->error_message.empty()) shown->set_error_message(item->error_message);
    shown->set_finished_at(item->finished_at ? item->finished_at->UnixMilli() : 0);
    shown->set_uploaded_bytes(item->uploaded_bytes);
    shown->set_total_bytes(item->total_bytes);
    shown->set_progress(item->Progress());
    if (!item->uploaded_text.text().empty()) {
      shown->set_uploaded_bytes_human(item->uploaded_text.text());
    }
    if (!item->total_text.text().empty()) shown->set_total_bytes_human(item->total_text.text());
  }

  int64_t processed = std::max<int64_t>(processed_items_, 0);
  if (total_items_ >= 0 && total_items_ < processed) processed = total_items_;
  int64_t progress = 0;
  if (total_items_ > 0) {
    progress =
        processed == total_items_ ? 100 : std::min<int64_t>(Percent(processed, total_items_), 100);
  }
  s.set_progress(static_cast<int32_t>(progress));
  s.set_total_items(static_cast<int32_t>(total_items_));
  s.set_finished_items(static_cast<int32_t>(processed));
  s.set_pending_items(static_cast<int32_t>(std::max<int64_t>(total_items_ - processed, 0)));
  s.set_finished(called_finish_);
  s.set_running(running_);
}

void UploadViewModel::SetTotalItems(int64_t count) {
  Mutate(vm_, [&] {
    total_items_ = count;
    processed_items_ = 0;
    called_finish_ = false;
    items_.clear();
  });
}

void UploadViewModel::SetRunning(bool running) {
  Mutate(vm_, [&] { running_ = running; });
}

void UploadViewModel::AddItem(int64_t id, int64_t type, int64_t state, std::string_view name,
                              std::string_view local_reference, int64_t size) {
  // File names come from the file system and need not be UTF-8; a state cannot carry that.
  Item item{.id = id,
            .type = type,
            .state = state,
            .name = base::ValidUtf8(name),
            .local_reference = base::ValidUtf8(local_reference),
            .size = size};
  Mutate(vm_, [&] { items_.insert_or_assign(id, std::move(item)); });
}

void UploadViewModel::SetItemState(int64_t id, int64_t state) {
  Mutate(vm_, [&] {
    const auto it = items_.find(id);
    if (it == items_.end()) return;
    Item& item = it->second;
    const int64_t old_state = item.state;
    item.state = state;
    item.error_message.clear();
    if (state == kUploadDone && old_state != kUploadDone) {
      if (item.total_bytes > 0) item.uploaded_bytes = item.total_bytes;
      item.byte_percent = BytePercent(item.uploaded_bytes, item.total_bytes);
      UpdateTexts(item);
      item.finished_at = clock_.Now();
      item.finished_steady = clock_.SteadyNow();
      ++processed_items_;
    } else if (state == kUploadPending) {
      ++processed_items_;
      items_.erase(it);
      return;
    }
    // Only a done item leaves after its display time.
    if (state != kUploadDone) item.finished_at.reset();
  });
}

void UploadViewModel::SetItemProgress(int64_t id, int64_t uploaded_bytes, int64_t total_bytes) {
  const int64_t total = std::max<int64_t>(total_bytes, 0);
  const int64_t uploaded = std::max<int64_t>(uploaded_bytes, 0);
  const int64_t stored = total > 0 && total < uploaded ? total : uploaded;
  // What the percentage and the uploaded text depend on is worked out before the lock is
  // taken; a text is formatted only when its key changed.
  const int32_t percent = BytePercent(stored, total);
  const int64_t uploaded_key = UploadedTextKey(stored, total);

  auto lock = vm_.Lock();
  const auto it = items_.find(id);
  if (it == items_.end()) return;
  Item& item = it->second;
  const int32_t prev_progress = item.Progress();
  const int64_t prev_uploaded = item.uploaded_bytes;
  const int64_t prev_total = item.total_bytes;
  item.uploaded_bytes = stored;
  item.total_bytes = total;
  item.byte_percent = percent;
  bool texts_changed = item.uploaded_text.Update(uploaded_key, stored);
  // The total rarely changes: its key is worked out only then.
  if (total != prev_total) texts_changed |= item.total_text.Update(TotalTextKey(total), total);
  // Unchanged on screen: the new counts show with the next state.
  if (!texts_changed && item.Progress() == prev_progress) return;

  const base::SteadyTime now = clock_.SteadyNow();
  if (!ShouldNotifyProgressLocked(item, prev_uploaded, prev_total, now)) return;
  item.last_progress_at = now;
  vm_.NotifyChange(std::move(lock));
}

bool UploadViewModel::ShouldNotifyProgressLocked(const Item& item, int64_t prev_uploaded,
                                                 int64_t prev_total, base::SteadyTime now) const {
  if (item.total_bytes != prev_total) return true;
  if (item.uploaded_bytes < prev_uploaded) return true;
  if (prev_uploaded == 0 && item.uploaded_bytes > 0) return true;
  if (item.total_bytes > 0 && item.uploaded_bytes >= item.total_bytes) return true;
  if (!item.last_progress_at) return true;
  return now - *item.last_progress_at >= kProgressUpdateInterval;
}

void UploadViewModel::SetItemError(int64_t id, std::string_view error) {
  std::string text = base::ValidUtf8(error);
  Mutate(vm_, [&] {
    const auto it = items_.find(id);
    if (it == items_.end()) return;
    Item& item = it->second;
    if (item.state != kUploadDone && item.state != kUploadFailed) ++processed_items_;
    item.state = kUploadFailed;
    item.error_message = std::move(text);
    // Failed items stay until the next pass.
    item.finished_at.reset();
  });
}

void UploadViewModel::RemoveItem(int64_t id) {
  Mutate(vm_, [&] { items_.erase(id); });
}

void UploadViewModel::SetFinished() {
  Mutate(vm_, [&] {
    called_finish_ = true;
    std::erase_if(items_, [](const auto& entry) { return entry.second.state != kUploadFailed; });
    processed_items_ = total_items_;
  });
}

}  // namespace brendolax::screens
