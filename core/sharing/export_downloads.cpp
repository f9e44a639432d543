// The download half of an export: four workers over the tasks, each file
// written beside its place and renamed onto it once complete.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/base/format.h"
#include "core/progress/updater.h"
#include "core/sharing/export.h"
#include "core/sharing/export_files.h"
#include "core/sharing/export_names.h"
#include "core/sync/download.h"

namespace brendolax::sharing {

using base::Errorf;
using base::Result;

namespace {

// A type 2 medium of another format has no video part to fetch, so DownloadMissingSidecars gives
// an empty list for it.
bool IsLivePhoto(const db::Medium& medium) { return medium.type == 2 && medium.format == 0; }

// Runs `download` into the file's part path and puts the part in place; on a
// failure nothing new is left under either name.
template <class Download>
Result<std::string> DownloadInPlace(const std::string& path, Download&& download) {
  const std::string part = PartPath(path);
  if (auto written = download(part); !written) {
    ::unlink(part.c_str());
    return written.error();
  }
  BX_TRY(CommitPart(path));
  return path;
}

// Results handed from the workers to the caller's thread.
template <class T>
class ResultQueue {
 public:
  void Push(T value) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(std::move(value));
    }
    // Notifying after the lock is released spares the woken thread a wait on mu_. One wake-up is
    // enough because only DownloadAll's calling thread pops.
    ready_.notify_one();
  }
  T Pop() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return !items_.empty(); });
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<T> items_;
};

}  // namespace

// Gives no result for a medium without a video part and exactly one otherwise. When the video is
// already there, neither file_path nor err is assigned, so nothing counts as written or failed.
std::vector<Exporter::SidecarResult> Exporter::DownloadMissingSidecars(
    const base::Context& ctx, const std::string& target, const db::Medium& medium) const {
  if (!IsLivePhoto(medium)) return {};
  SidecarResult result{.file_name = SidecarFileName(medium.file_name)};
  auto path = FindSidecarExportPath(ctx, target, medium.id, 0);
  if (!path) {
    result.err = Errorf("could not find sidecar export path: %w", path.error());
    return {std::move(result)};
  }
  auto present = ExportFilePresent(*path);
  if (!present) {
    result.err = Errorf("could not stat sidecar export path: %w", present.error());
  } else if (!*present) {
    const auto progress = progress::NewNilTracker();
    auto written = DownloadInPlace(*path, [&](const std::string& part) {
      return sync::DownloadLivePhotoVideoSidecar(ctx, medium, *s_.client, part, *progress);
    });
    if (written) {
      result.file_path = *std::move(written);
    } else {
      result.err = written.error();
    }
  }
  return {std::move(result)};
}

// A failed full-size file returns early and its video part is not tried. A skipped one goes on to
// the sidecar step, which is how a rerun fetches a video that is still missing.
Exporter::DownloadResult Exporter::Download(const base::Context& ctx, const std::string& target,
                                            const DownloadTask& task) const {
  DownloadResult result{.media_id = task.medium.id, .file_name = task.medium.file_name};
  // After a cancel the remaining tasks end here at once, yet each still yields a result, which
  // DownloadAll waits for.
  if (auto ended = ctx.Err()) {
    result.err = *std::move(ended);
    return result;
  }
  auto present = ExportFilePresent(task.path);
  if (!present) {
    result.err = present.error();
    return result;
  }
  if (*present) {
    result.skipped = true;
  } else {
    const auto progress = progress::NewNilTracker();
    auto written = DownloadInPlace(task.path, [&](const std::string& part) {
      return sync::DownloadOriginalMedia(ctx, task.medium, *s_.client, part, *progress);
    });
    if (!written) {
      result.err = written.error();
      return result;
    }
    result.file_path = *std::move(written);
  }
  result.sidecars = DownloadMissingSidecars(ctx, target, task.medium);
  return result;
}

// Calls on_result on the calling thread, once per task, in the order the downloads end rather than
// the order of the tasks.
void Exporter::DownloadAll(const base::Context& ctx, const std::string& target,
                           const std::vector<DownloadTask>& tasks,
                           const std::function<void(const DownloadResult&)>& on_result) const {
  std::atomic<size_t> next{0};
  // Declared outside the block of the workers: their destructors join the threads, so the queue
  // and the counter outlive every use.
  ResultQueue<DownloadResult> results;
  {
    std::vector<std::jthread> workers;
    const size_t count = std::min<size_t>(kExportWorkers, tasks.size());
    for (size_t i = 0; i < count; ++i) {
      workers.emplace_back([&] {
        // The atomic increment hands each index to one worker only; a worker stops at the first
        // index past the end.
        for (size_t t = next++; t < tasks.size(); t = next++) {
          results.Push(Download(ctx, target, tasks[t]));
        }
      });
    }
    // Each task pushes one result, so this pops exactly that many; one more Pop would block
    // forever. Without tasks no thread starts and the loop is passed over.
    for (size_t handled = 0; handled < tasks.size(); ++handled) on_result(results.Pop());
  }
}

}  // namespace brendolax::sharing
