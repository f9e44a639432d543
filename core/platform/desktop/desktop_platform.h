// The host of the command line and of a desktop shell: the platform on the machine
// itself. It names the data directory and its cache folder, keeps the watched sync
// folders, the locale, the zone and the worker count, opens media files (plain files
// and members of zip archives), hashes and measures them, scales images through its
// resizer, runs the external tools, and hands text recognition and model runs to the
// runners its owner injects.
//
// The public fields are written by whoever sets the platform up, before services run;
// afterwards services only read them. The runners and functions belong to whoever set
// them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/io.h"
#include "core/base/log.h"
#include "core/base/time.h"
#include "core/platform/platform.h"
#include "core/platform/resize/desktop_resizer.h"
#include "core/platform/tools/desktop_tools.h"

namespace brendolax::platform {

// What a complete scan passed over.
struct ScanReport {
  // Entries below the sync directories that could not be read, each logged: folders
  // that could not be listed and files that could not be examined.
  size_t skipped_entries = 0;
  // Folders below the sync directories passed over as caches, by their names.
  std::vector<std::string> skipped_cache_folders;
};

class DesktopPlatform final : public Platform,
                              public PlatformOriginalReader,
                              public FolderRescanCommitter {
 public:
  using CrashReporter = std::function<void(const std::string& message, const std::string& trace)>;
  using LastScanRecorder =
      std::function<base::Result<>(const base::Context&, int64_t directory_id, base::Time)>;
  using DeviceRecorder =
      std::function<base::Result<>(const base::Context&, int64_t directory_id, uint64_t device)>;
  // Receives each item a scan finds; it may see an item again in a later scan.
  using ScanCallback =
      std::function<base::Result<>(const base::Context&, platform::LocalMediaItem)>;

  // Use NewDesktopPlatform.
  DesktopPlatform(std::string device_id, std::string data_directory, base::Logger logger, bool cli);
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;

  // Platform. The directory, device, locale, zone, worker, name and version answers
  // never fail.
  base::Result<std::string> CacheDirectory() override { return cache_directory_; }
  base::Result<std::string> DataDirectory() override { return data_directory_; }
  base::Result<std::string> DeviceID() override { return id_; }
  // "wifi", whatever the network.
  std::string GetConnectionType() override { return "wifi"; }
  base::Result<int> GetCurrenUTCOffsetMinutes() override { return tz_minutes_.load(); }
  // Not offered on the desktop: stops the program with "not implemented".
  base::Result<AsyncTaskPtr> GetImageClassification(const std::string& path) override;
  base::Result<std::string> GetLocale() override;
  // Read from the file's header, turned by its EXIF orientation.
  base::Result<Dimensions> GetOriginalImageDimensions(const std::string& path) override;
  base::Result<VideoMetaData> GetVideoMetaData(const std::string& path) override;
  base::Result<AsyncTaskPtr> GetVideoPreview(const std::string& path,
                                             const ResizeSettingList& settings) override;
  base::Result<int> GetWorkerCount() override { return WorkerCount.load(); }
  base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string& reference) override;
  // A console logger whose lines begin with the device identifier.
  std::shared_ptr<platform::Logger> Logger() override;
  // "cli" or "desktop".
  base::Result<std::string> Name() override { return name_; }
  // Every supported file of the sync directory whose Path is `folder`, whatever its last
  // scan, as one encoded LocalMediaItems page. Its next cursor is the walk's start time;
  // when folders below it could not be listed, it is the folder's last scan time
  // instead (the epoch when it has none), so that committing it passes over nothing.
  base::Result<std::string> RescanFolder(const std::string& folder) override;
  // The injected runner's task; without one, a task that fails with "not available".
  base::Result<AsyncTaskPtr> RunOcr(const std::string& path) override;
  // A task that runs the injected model runner and gives its rows encoded; without a
  // runner the task fails. The run does not look at its cancellation.
  AsyncDataTaskPtr RunOnnxModel(const std::string& model_name, std::vector<uint8_t> input,
                                const IntegerList& shape) override;
  // A task that runs the resizer under the task's own context; its result is "ok", or
  // "error" beside the failure. Cancelling it kills a running tool.
  base::Result<AsyncTaskPtr> ScaleMediaAll(const std::string& reference,
                                           const ResizeSettingList& settings) override;
  base::Result<AsyncTaskPtr> TranscodeOriginalVideoH264AAC(const std::string& source,
                                                           const std::string& target, int width,
                                                           int height,
                                                           int megabits_per_second) override;
  base::Result<std::string> Version() override;

  // FolderRescanCommitter: `cursor` (RFC 3339) becomes the last scan time of the sync
  // directory whose Path is `folder`, recorded first through SetDirectoryLastScan.
  base::Result<> CommitFolderRescan(const std::string& folder, const std::string& cursor) override;

  // Walks every sync directory in turn for media changed since its own last scan (`since`
  // is not consulted) and hands each item to `callback`, on this thread. A directory's
  // last scan then moves to the moment its walk began, recorded first through
  // SetDirectoryLastScan. An entry that cannot be read is logged, passed over and
  // counted in the report. A folder below that cannot be listed makes its directory keep
  // its last scan, so that nothing in it is missed once it lists again; a file that
  // cannot be read (a dangling link) does not, as it will not read later either. A
  // directory that cannot be walked at all keeps its last scan too, the later ones are
  // still scanned, and the scan ends with its error. So does one that lists nothing or
  // was a mount point and is now on its parent's device (a drive not mounted); a mount
  // point without a device gets the one it is on once it lists something, recorded first
  // through SetDirectoryDevice. An ended context, a failing callback or recorder end the
  // scan at once. One scan at a time per platform.
  base::Result<ScanReport> ScanForNewItems(const base::Context& ctx, base::Time since,
                                           const ScanCallback& callback);

  // PlatformOriginalReader: a member of a zip archive is read inside its archive, any
  // other reference as a plain file. The reader's error comes back unchanged.
  base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(const std::string& path) override;

  bool AutoUpdateSupported() const { return false; }
  // Tool runs as tasks; the arguments are joined with "|||".
  base::Result<AsyncTaskPtr> CallFFMPEG(const std::string& name, const std::string& joined_args) {
    return tools_.CallFFMPEG(name, joined_args);
  }
  base::Result<AsyncTaskPtr> CallFFMPEGReader(const std::string& name,
                                              const std::string& joined_args, base::Reader& input) {
    return tools_.CallFFMPEGReader(name, joined_args, input);
  }
  const DesktopTools& Tools() const { return tools_; }
  // The size of the medium's bytes.
  base::Result<int64_t> GetOriginalSize(const std::string& path);
  // The XXH3 64-bit digest, most significant byte first, and the SHA-1 digest of the
  // medium's bytes.
  base::Result<std::vector<uint8_t>> XxHashMedia(const std::string& path);
  base::Result<std::vector<uint8_t>> Sha1HashMedia(const std::string& path);
  // The path of the first sync directory; empty, with a warning, when there is none.
  std::string LibraryDirectory() const;
  // Hands both texts to CrashHandler when one is set; never fails.
  base::Result<> ReportCrash(const std::string& message, const std::string& trace);
  // The service rejected the stored login.
  void SessionInvalidated() { SessionInvalid = true; }
  void SetLocale(std::string locale);
  // The watched folders, in their owner's order; empty at creation. Scans move their
  // last scan times while uploads read them, so the list is handed out as a copy.
  void SetDirectories(std::vector<SyncDirectory> directories);
  std::vector<SyncDirectory> Directories() const;
  void SetTimeZoneMinutes(int minutes) { tz_minutes_ = minutes; }

  // The number of logical processors (at least 2) until the owner sets its own.
  std::atomic<int> WorkerCount;
  std::atomic<bool> SessionInvalid = false;
  std::shared_ptr<platform::OcrRunner> OcrRunner;
  std::shared_ptr<platform::OnnxRunner> OnnxRunner;
  CrashReporter CrashHandler;
  // Stores a sync folder's last scan time; used by the folder scans.
  LastScanRecorder SetDirectoryLastScan;
  // Stores the device of a sync folder that is a mount point and had none, when a scan
  // first finds something in it (see DirectoryDeviceSetting).
  DeviceRecorder SetDirectoryDevice;

 private:
  template <class Digest>
  base::Result<std::vector<uint8_t>> DigestMedia(const std::string& path, Digest digest);
  // The sync directory whose Path is `folder` byte for byte.
  base::Result<SyncDirectory> FindSyncDirectory(const std::string& folder) const;
  // Moves the last scan of the directory, when the list still holds it.
  void MoveLastScan(const SyncDirectory& directory, base::Time at);
  // Records the device of a directory that has none yet, lists something and is a mount
  // point.
  base::Result<> RecordDevice(const base::Context& ctx, const SyncDirectory& directory);

  const std::string data_directory_;
  const std::string cache_directory_;
  const std::string id_;
  const std::string name_;
  const base::Logger logger_;
  std::atomic<int> tz_minutes_;
  mutable std::mutex locale_mu_;  // SetLocale may come while services read the locale
  std::string locale_;
  mutable std::mutex directories_mu_;
  std::vector<SyncDirectory> directories_;
  DesktopTools tools_;
  DesktopResizer resizer_{logger_, *this};
};

// The setting under which the owner keeps a sync directory's device, in decimal, and
// that text read back (none when it is no device number).
std::string DirectoryDeviceSetting(int64_t directory_id);
std::optional<uint64_t> ParseDirectoryDevice(std::string_view text);

// Creates the data directory and its "cache" folder (with missing parents, mode 0700)
// and reads the locale, the zone and the processor count. `cli` names the host "cli",
// else "desktop". A folder that cannot be created stops the program with the error.
// The logger gains the attribute logger=desktop.
std::shared_ptr<DesktopPlatform> NewDesktopPlatform(const std::string& device_id,
                                                    const std::string& data_directory,
                                                    const base::Logger& logger, bool cli);

}  // namespace brendolax::platform
