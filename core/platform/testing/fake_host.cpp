#include "core/platform/testing/fake_host.h"

#include <fmt/format.h>

#include <fstream>

#include "core/platform/readers/original_reader.h"
#include "core/platform/testing/temp_folder.h"
#include "core/utils/async_task.h"

namespace brendolax::platform::testing {

namespace {

base::Error Unsupported() { return base::Error("not supported by the fake host"); }

}  // namespace

std::vector<HostCall> FakeHost::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::string FakeHost::Rendered(const std::string& kind, const ResizeSetting& s, const std::string& source) {
  return fmt::format("{} {}x{} of {}", kind, s.Width, s.Height, source);
}

base::Result<media::ReadCloserWithSizePtr> FakeHost::GetOriginalReader(const std::string& path) {
  return OpenOriginal(path);
}

base::Result<AsyncTaskPtr> FakeHost::Render(HostCall call) {
  if (fail_creation) return base::Error("cannot start the tool");
  {
    std::lock_guard lock(mu_);
    calls_.push_back(call);
  }
  const bool fail = fail_runs;
  const bool empty = render_empty;
  return AsyncTaskPtr(utils::NewDefaultAsyncTask([call, fail, empty](const base::Context&) -> base::Result<std::string> {
    if (fail) return base::Error("the tool failed");
    for (const ResizeSetting& s : call.settings) {
      std::ofstream out(s.TargetPath, std::ios::binary | std::ios::trunc);
      if (!empty) out << (call.kind == "transcode" ? "transcoded " + ReadFile(call.source) : Rendered(call.kind, s, call.source));
    }
    return std::string();
  }));
}

base::Result<AsyncTaskPtr> FakeHost::GetVideoPreview(const std::string& path, const ResizeSettingList& settings) {
  return Render({"preview", path, settings.Items});
}

base::Result<AsyncTaskPtr> FakeHost::ScaleMediaAll(const std::string& path, const ResizeSettingList& settings) {
  return Render({"scale", path, settings.Items});
}

base::Result<AsyncTaskPtr> FakeHost::TranscodeOriginalVideoH264AAC(const std::string& source,
                                                                   const std::string& target, int width, int height,
                                                                   int megabits_per_second) {
  return Render({"transcode", source, {{width, height, megabits_per_second, target}}});
}

base::Result<std::string> FakeHost::DataDirectory() { return Unsupported(); }
base::Result<std::string> FakeHost::DeviceID() { return Unsupported(); }
base::Result<AsyncTaskPtr> FakeHost::GetImageClassification(const std::string&) { return Unsupported(); }
base::Result<std::string> FakeHost::GetLocale() { return Unsupported(); }
base::Result<Dimensions> FakeHost::GetOriginalImageDimensions(const std::string&) { return Unsupported(); }
base::Result<platform::LocalMediaItem> FakeHost::LocalMediaItem(const std::string&) { return Unsupported(); }
base::Result<std::string> FakeHost::RescanFolder(const std::string&) { return Unsupported(); }
base::Result<AsyncTaskPtr> FakeHost::RunOcr(const std::string&) { return Unsupported(); }
AsyncDataTaskPtr FakeHost::RunOnnxModel(const std::string&, std::vector<uint8_t>, const IntegerList&) {
  return utils::NewDefaultAsyncDataTask(
      [](const base::Context&) -> base::Result<std::vector<uint8_t>> { return Unsupported(); });
}

}  // namespace brendolax::platform::testing
