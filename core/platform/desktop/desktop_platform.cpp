/*
 * Answers the host's questions from state gathered at construction, and serves media by opening
 * each through GetOriginalReader, so that size, digests and dimensions work alike for plain files
 * and archive members. Video work is passed on to the tools and comes back as tasks. The locale
 * and the sync directories may change while other threads read them, so each has its own mutex and
 * is handed out as a copy. A directory's last scan and device are changed in the list by matching
 * ID and path, because callers hold copies of its entries.
 */
#include "core/platform/desktop/desktop_platform.h"

#include <charconv>

#include "core/base/stop.h"
#include "core/crypto/hash.h"
#include "core/platform/desktop/host_facts.h"
#include "core/platform/desktop/watched_root.h"
#include "core/platform/paths.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/resize/image_size.h"
#include "core/platform/tools/preview.h"
#include "core/platform/tools/transcode.h"
#include "core/utils/process/build_info.h"
#include "core/utils/process/media_module.h"
#include "core/utils/process/system_info.h"

namespace brendolax::platform {

namespace {

// The data and cache folders hold the library and its decrypted representations: no
// other user of the machine may list or read them.
constexpr mode_t kPrivateFolderMode = 0700;

void MakeOrStop(const std::string& folder) {
  if (auto made = MakeDirectories(folder, kPrivateFolderMode); !made) {
    base::StopProgram(made.error().Message());
  }
}

}  // namespace

// Members initialise in the order the class declares them, not the order written here:
// cache_directory_ reads data_directory_, and tools_ reads logger_ and cache_directory_, so those
// must stay declared first.
DesktopPlatform::DesktopPlatform(std::string device_id, std::string data_directory,
                                 base::Logger logger, bool cli)
    : WorkerCount(WorkerCountFor(utils::UsableProcessors())),
      data_directory_(std::move(data_directory)),
      cache_directory_(data_directory_ + "/cache"),
      id_(std::move(device_id)),
      name_(cli ? "cli" : "desktop"),
      logger_(logger.With("logger", "desktop")),
      tz_minutes_(CurrentUtcOffsetMinutes()),
      locale_(LocaleFromEnvironment()),
      tools_(logger_, cache_directory_) {
  MakeOrStop(data_directory_);
  MakeOrStop(cache_directory_);
}

std::shared_ptr<DesktopPlatform> NewDesktopPlatform(const std::string& device_id,
                                                    const std::string& data_directory,
                                                    const base::Logger& logger, bool cli) {
  return std::make_shared<DesktopPlatform>(device_id, data_directory, logger, cli);
}

base::Result<AsyncTaskPtr> DesktopPlatform::GetImageClassification(const std::string&) {
  base::StopProgram("not implemented");
}

base::Result<std::string> DesktopPlatform::GetLocale() {
  std::lock_guard lock(locale_mu_);
  return locale_;
}

void DesktopPlatform::SetLocale(std::string locale) {
  std::lock_guard lock(locale_mu_);
  locale_ = std::move(locale);
}

base::Result<media::ReadCloserWithSizePtr> DesktopPlatform::GetOriginalReader(
    const std::string& path) {
  return OpenOriginal(path);
}

base::Result<int64_t> DesktopPlatform::GetOriginalSize(const std::string& path) {
  const media::ReadCloserWithSizePtr reader = BX_TRY(GetOriginalReader(path));
  // Declared after `reader` so that it is destroyed first, while the reader it was given still
  // lives; it also covers an early return.
  const CloseOnExit close{*reader};
  return reader->Size();
}

// An error from opening returns before `digest` runs; otherwise the result of `digest` comes back
// as it is, with the reader closed either way.
template <class Digest>
base::Result<std::vector<uint8_t>> DesktopPlatform::DigestMedia(const std::string& path,
                                                                Digest digest) {
  const media::ReadCloserWithSizePtr reader = BX_TRY(GetOriginalReader(path));
  const CloseOnExit close{*reader};
  return digest(*reader);
}

base::Result<std::vector<uint8_t>> DesktopPlatform::XxHashMedia(const std::string& path) {
  return DigestMedia(path, crypto::XxHash3Reader);
}

base::Result<std::vector<uint8_t>> DesktopPlatform::Sha1HashMedia(const std::string& path) {
  return DigestMedia(path, crypto::Sha1HashReader);
}

base::Result<Dimensions> DesktopPlatform::GetOriginalImageDimensions(const std::string& path) {
  const media::ReadCloserWithSizePtr reader = BX_TRY(GetOriginalReader(path));
  const CloseOnExit close{*reader};
  const utils::ImageSize size = BX_TRY(BX_MEDIA(platform::GetImageSize)(*reader, FileType(path)));
  return Dimensions{size.width, size.height};
}

base::Result<AsyncTaskPtr> DesktopPlatform::GetVideoPreview(const std::string& path,
                                                            const ResizeSettingList& settings) {
  return PrepareScaledVideoPreview(path, settings, tools_);
}

base::Result<AsyncTaskPtr> DesktopPlatform::TranscodeOriginalVideoH264AAC(const std::string& source,
                                                                          const std::string& target,
                                                                          int width, int height,
                                                                          int megabits_per_second) {
  // The qualifier is needed: unqualified, the name would find this member function instead of the
  // free one.
  return platform::TranscodeOriginalVideoH264AAC(tools_, source, target, width, height,
                                                 megabits_per_second);
}

std::shared_ptr<platform::Logger> DesktopPlatform::Logger() {
  return logging::NewStdoutLogger(id_);
}

base::Result<std::string> DesktopPlatform::Version() { return utils::CurrentBuildInfo().String(); }

std::string DesktopPlatform::LibraryDirectory() const {
  // One copy serves both the emptiness check and front(), so a SetDirectories in between cannot
  // empty the list under it.
  const std::vector<SyncDirectory> directories = Directories();
  if (directories.empty()) {
    logger_.Warn("LibraryDirectory called without a library directory, returning empty string");
    return "";
  }
  return directories.front().Path;
}

void DesktopPlatform::SetDirectories(std::vector<SyncDirectory> directories) {
  std::lock_guard lock(directories_mu_);
  directories_ = std::move(directories);
}

std::vector<SyncDirectory> DesktopPlatform::Directories() const {
  std::lock_guard lock(directories_mu_);
  return directories_;
}

void DesktopPlatform::MoveLastScan(const SyncDirectory& directory, base::Time at) {
  std::lock_guard lock(directories_mu_);
  for (SyncDirectory& d : directories_) {
    // Both must match: if SetDirectories has meanwhile put another path under the same ID, that
    // entry keeps its own last scan.
    if (d.ID == directory.ID && d.Path == directory.Path) d.LastScan = at;
  }
}

base::Result<> DesktopPlatform::RecordDevice(const base::Context& ctx,
                                             const SyncDirectory& directory) {
  if (directory.Device) return base::Ok();
  const std::optional<uint64_t> device = MountedDeviceOf(directory.Path);
  if (!device) return base::Ok();
  // The recorder runs before the list changes and without the mutex held: its failure leaves the
  // device unset for a later try, and it may call Directories() without a deadlock. With no
  // recorder the device is kept in memory only.
  if (SetDirectoryDevice) BX_TRY(SetDirectoryDevice(ctx, directory.ID, *device));
  std::lock_guard lock(directories_mu_);
  for (SyncDirectory& d : directories_) {
    if (d.ID == directory.ID && d.Path == directory.Path) d.Device = device;
  }
  return base::Ok();
}

std::string DirectoryDeviceSetting(int64_t directory_id) {
  // Directory 7 is kept under "syncFolderDevice_7"; with another prefix, devices already stored
  // would no longer be found.
  return "syncFolderDevice_" + std::to_string(directory_id);
}

std::optional<uint64_t> ParseDirectoryDevice(std::string_view text) {
  uint64_t device = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), device);
  // from_chars stops at the first non-digit, so the end check refuses "12a"; a value beyond 64
  // bits, such as 18446744073709551616, sets `failed`. A sign or a leading blank is refused as
  // well.
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return device;
}

base::Result<> DesktopPlatform::ReportCrash(const std::string& message, const std::string& trace) {
  // Calling an empty std::function throws, hence the check.
  if (CrashHandler) CrashHandler(message, trace);
  return base::Ok();
}

}  // namespace brendolax::platform
