/*
 * Stands in for a platform host by writing predictable text instead of running media tools. Scale,
 * preview and transcode requests all go through Render, which records the call and returns a task
 * that writes the targets. Tests steer it with the public flags and then compare Calls and the
 * files' content. Requests it has no answer for give one shared error.
 */
#include "core/platform/testing/fake_host.h"

#include <fmt/format.h>

#include <fstream>

#include "core/base/testing/temp_folder.h"
#include "core/platform/readers/original_reader.h"
#include "core/utils/run/async_task.h"

namespace brendolax::platform::testing {

namespace {

base::Error Unsupported() { return base::Error("not supported by the fake host"); }

}  // namespace

// Returns a copy taken under the lock, so a test can inspect it while other calls are still being
// recorded.
template <class Host>
std::vector<HostCall> FakeHostOf<Host>::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

template <class Host>
std::string FakeHostOf<Host>::Rendered(const std::string& kind, const ResizeSetting& s,
                                       const std::string& source) {
  return fmt::format("{} {}x{} of {}", kind, s.Width, s.Height, source);
}

template <class Host>
base::Result<media::ReadCloserWithSizePtr> FakeHostOf<Host>::GetOriginalReader(
    const std::string& path) {
  return OpenOriginal(path);
}

template <class Host>
void FakeHostOf<Host>::Record(HostCall call) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
}

// A refused creation returns before Record and so does not show up in Calls, whereas a task that
// is created and then fails does.
template <class Host>
base::Result<AsyncTaskPtr> FakeHostOf<Host>::Render(HostCall call) {
  if (fail_creation) return base::Error("cannot start the tool");
  Record(call);
  // The flags are copied when the task is made, so changing them later affects only later tasks.
  // The task's function does not capture the host either.
  const bool fail = fail_runs;
  const bool empty = render_empty;
  return AsyncTaskPtr(utils::NewDefaultAsyncTask(
      [call, fail, empty](const base::Context&) -> base::Result<std::string> {
        if (fail) return base::Error("the tool failed");
        for (const ResizeSetting& s : call.settings) {
          // Opening creates or truncates the target even when nothing is written, so render_empty
          // leaves a file of zero bytes rather than no file.
          std::ofstream out(s.TargetPath, std::ios::binary | std::ios::trunc);
          if (!empty)
            out << (call.kind == "transcode" ? "transcoded " + base::testing::ReadFile(call.source)
                                             : Rendered(call.kind, s, call.source));
        }
        return std::string();
      }));
}

template <class Host>
base::Result<AsyncTaskPtr> FakeHostOf<Host>::GetVideoPreview(const std::string& path,
                                                             const ResizeSettingList& settings) {
  return Render({"preview", path, settings.Items});
}

template <class Host>
base::Result<AsyncTaskPtr> FakeHostOf<Host>::ScaleMediaAll(const std::string& path,
                                                           const ResizeSettingList& settings) {
  return Render({"scale", path, settings.Items});
}

template <class Host>
base::Result<AsyncTaskPtr> FakeHostOf<Host>::TranscodeOriginalVideoH264AAC(
    const std::string& source, const std::string& target, int width, int height,
    int megabits_per_second) {
  // The braces fill a ResizeSetting in field order, which puts the bit rate in Quality: 1280, 720
  // and 5 are recorded as Width 1280, Height 720, Quality 5.
  return Render({"transcode", source, {{width, height, megabits_per_second, target}}});
}

template <class Host>
base::Result<std::string> FakeHostOf<Host>::DataDirectory() {
  return Unsupported();
}
template <class Host>
base::Result<std::string> FakeHostOf<Host>::DeviceID() {
  return Unsupported();
}
template <class Host>
base::Result<AsyncTaskPtr> FakeHostOf<Host>::GetImageClassification(const std::string&) {
  return Unsupported();
}
template <class Host>
base::Result<std::string> FakeHostOf<Host>::GetLocale() {
  return Unsupported();
}
template <class Host>
base::Result<Dimensions> FakeHostOf<Host>::GetOriginalImageDimensions(const std::string&) {
  return Unsupported();
}
template <class Host>
base::Result<platform::LocalMediaItem> FakeHostOf<Host>::LocalMediaItem(const std::string&) {
  return Unsupported();
}
template <class Host>
base::Result<std::string> FakeHostOf<Host>::RescanFolder(const std::string&) {
  return Unsupported();
}
template <class Host>
base::Result<AsyncTaskPtr> FakeHostOf<Host>::RunOcr(const std::string&) {
  return Unsupported();
}
// The return type is a task and not a Result, so the error can only come out when the task runs.
template <class Host>
AsyncDataTaskPtr FakeHostOf<Host>::RunOnnxModel(const std::string&, std::vector<uint8_t>,
                                                const IntegerList&) {
  return utils::NewDefaultAsyncDataTask(
      [](const base::Context&) -> base::Result<std::vector<uint8_t>> { return Unsupported(); });
}

// The member templates are defined in this source file, so each host type needs its instantiation
// here, matching the extern declarations in the header. Another host type needs both.
template class FakeHostOf<Platform>;
template class FakeHostOf<IOSPlatform>;
template class FakeHostOf<AndroidPlatform>;

// Writes the file before returning, with no task involved, and ignores the failure flags. It is
// recorded under the kind "copy", with the target in settings[0].
base::Result<> FakeIosHost::CopyLivePhotoVideoToPath(const std::string& reference,
                                                     const std::string& target) {
  Record({"copy", reference, {{0, 0, 0, target}}});
  std::ofstream(target, std::ios::binary) << "copied " << reference;
  return base::Ok();
}

// Goes through Render as a "transcode", so the reference is read as a file path when the task
// runs. Width and height are recorded as 0.
base::Result<AsyncTaskPtr> FakeIosHost::TranscodeLivePhotoVideoH264AAC(const std::string& reference,
                                                                       const std::string& target,
                                                                       int megabits_per_second) {
  return Render({"transcode", reference, {{0, 0, megabits_per_second, target}}});
}

base::Result<> FakeIosHost::CopyOriginalToPath(const std::string&, const std::string&) {
  return Unsupported();
}
base::Result<std::string> FakeIosHost::GetMediaAlbums() { return Unsupported(); }
base::Result<std::unique_ptr<IOSReader>> FakeIosHost::GetOriginalIOSMediaReader(
    const std::string&) {
  return Unsupported();
}
base::Result<std::string> FakeIosHost::LocalMediaItems(const std::string&) { return Unsupported(); }

}  // namespace brendolax::platform::testing
