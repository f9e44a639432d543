// The small interfaces that the host and its parts exchange: the console sink, the
// resizer, the reader of a medium's bytes, the text-recognition and model runners, the
// cancellable tasks of long host work, and the handles that mobile hosts give out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/logging/console_logger.h"
#include "core/media/read_closer_with_size.h"
#include "core/platform/float_rows.h"
#include "core/platform/resize_setting.h"
#include "core/utils/run/async_task.h"

namespace brendolax::platform {

// The console sink: Log(level, message) prints one line and never fails.
using Logger = logging::Logger;

// Long host work: nothing runs until StartTask, which blocks; CancelTask may come from
// any thread and makes a running tool die. Result holds the work's output once StartTask
// has returned, also after a failure.
using AsyncTask = utils::AsyncTask;
using AsyncDataTask = utils::AsyncDataTask;
using AsyncTaskPtr = std::unique_ptr<AsyncTask>;
using AsyncDataTaskPtr = std::unique_ptr<AsyncDataTask>;

class Resizer {
 public:
  virtual ~Resizer() = default;
  // Writes the image at `path` at every requested size to the settings' target paths.
  virtual base::Result<> ResizeAll(const base::Context& ctx, const std::string& path,
                                   const ResizeSettingList& settings) = 0;
};

class PlatformOriginalReader {
 public:
  virtual ~PlatformOriginalReader() = default;
  // Opens the bytes of a medium by its local reference (a path or a zip member path).
  virtual base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(const std::string& path) = 0;
};

class OcrRunner {
 public:
  virtual ~OcrRunner() = default;
  // A task whose result is the text recognised in the image.
  virtual base::Result<AsyncTaskPtr> RunOcr(const std::string& path) = 0;
};

class OnnxRunner {
 public:
  virtual ~OnnxRunner() = default;
  // Runs the named model on the input of this shape; one row per output index.
  virtual base::Result<FloatRows> RunOnnx(const std::string& model_name,
                                          std::span<const uint8_t> input,
                                          std::span<const int64_t> shape) = 0;
};

// The second step of a folder rescan, offered by hosts whose rescans are paged by time:
// once the core has added every item of a RescanFolder page, it hands the page's next
// cursor back, and the host makes it the folder's last scan time.
class FolderRescanCommitter {
 public:
  virtual ~FolderRescanCommitter() = default;
  virtual base::Result<> CommitFolderRescan(const std::string& folder,
                                            const std::string& cursor) = 0;
};

// A reader of an item's bytes that an iOS host hands out.
class IOSReader {
 public:
  virtual ~IOSReader() = default;
  virtual base::Result<> Close() = 0;
  // The next bytes; none at the end.
  virtual base::Result<std::vector<uint8_t>> Read() = 0;
};

// An open descriptor of an item's file that an Android host hands out.
class FileDescriptor {
 public:
  virtual ~FileDescriptor() = default;
  virtual base::Result<> Close() = 0;
  virtual int FD() = 0;
  virtual int64_t Size() = 0;
};

}  // namespace brendolax::platform
