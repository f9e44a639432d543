// The upload service over a migrated library, the desktop platform (real ffmpeg
// and vips) in a temporary folder and the stateful fake of the service, logged
// in as the fake's account. Media files are made by the tests in the watched
// folder `media_dir()`.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/testing/stateful_fake.h"
#include "core/base/testing/log_capture.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/upload/upload_observer.h"
#include "core/upload/upload_service.h"

namespace brendolax::upload::testing {

// Every call an upload observer gets, as text: "Processing 3", "Error 3:
// <message>"; progress reports are kept apart.
class RecordingUploadObserver : public UploadObserver {
 public:
  void Confirming(int64_t id) override { Add("Confirming", id); }
  void Error(int64_t id, const base::Error& error) override {
    Add("Error", id, ": " + error.Message());
  }
  void Processing(int64_t id) override { Add("Processing", id); }
  void UploadProgress(int64_t id, int64_t uploaded, int64_t total) override;
  void Uploaded(int64_t id) override { Add("Uploaded", id); }
  void Uploading(int64_t id) override { Add("Uploading", id); }

  std::vector<std::string> Calls() const;
  // The last (uploaded, total) reported; (-1, -1) before any.
  std::pair<int64_t, int64_t> LastProgress() const;

 private:
  void Add(std::string_view call, int64_t id, std::string detail = "");
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  std::pair<int64_t, int64_t> last_progress_{-1, -1};
};

// A sidecar reader that gives every medium the same description.
class StubSidecar : public MetadataSidecar {
 public:
  std::optional<std::string> description;
  std::optional<base::Time> time;
  // Runs as the sidecar is read: the import has read the file by then, and stored nothing
  // of what it found.
  std::function<void()> on_apply;
  void Apply(const platform::LocalMediaItem& item, api::MediaMetaData& record) override;
  // The references it was asked about; read once the uploads are done (parallel uploads
  // ask at the same time).
  std::vector<std::string> seen;

 private:
  std::mutex mu_;
};

class UploadFixture {
 public:
  // `upload_clock` is the upload service's clock; the library's fake clock when null.
  explicit UploadFixture(base::Clock* upload_clock = nullptr);
  ~UploadFixture();
  UploadFixture(const UploadFixture&) = delete;
  UploadFixture& operator=(const UploadFixture&) = delete;

  UploadService& service() { return *service_; }
  api::testing::StatefulFake& fake() { return fake_; }
  db::Repo& repo() { return cf_.library().repo(); }
  db::testing::RepoFixture& library() { return cf_.library(); }
  platform::DesktopPlatform& platform() { return *platform_; }
  StubSidecar& sidecar() { return *sidecar_; }
  platform::Provider& provider() { return *provider_; }
  const base::LogCapture& log() const { return log_; }
  const std::string& media_dir() const { return media_dir_; }
  std::string cache_dir() const { return cf_.dir(); }
  const std::shared_ptr<cache::AccessCache>& cache() const { return cf_.cache(); }
  std::string data_dir() const;

  // A waiting medium (state -5) of the file at `path`.
  int64_t AddWaiting(const std::string& path, int64_t type,
                     std::optional<db::Bytes> meta_data = std::nullopt,
                     std::optional<base::Time> ts = std::nullopt);
  // The stored row; the test fails when there is none.
  db::Medium Row(int64_t id);
  bool Exists(int64_t id);
  // Prepares the medium's source, imports it with the backup mode, releases the
  // source.
  base::Result<std::optional<db::Medium>> Import(int64_t id, std::string_view mode = "all");
  // Imports in mode "all" and, when the import keeps the medium queued, uploads
  // it.
  base::Result<> ImportAndUpload(int64_t id, UploadObserver& observer);

  // Files below the cache and data folders, the library's own aside: what an
  // upload attempt must not leave behind.
  std::vector<std::string> LeftOnDisk() const;

 private:
  base::LogCapture log_;
  cache::testing::CacheFixture cf_;
  std::string media_dir_;
  std::shared_ptr<platform::DesktopPlatform> platform_;
  api::testing::StatefulFake fake_;
  std::shared_ptr<StubSidecar> sidecar_ = std::make_shared<StubSidecar>();
  std::shared_ptr<platform::Provider> provider_;
  std::unique_ptr<UploadService> service_;
};

// An H.264 clip of `seconds` at 25 fps and `width` × `height` with a key frame
// each second and a tone, made by ffmpeg; false when it could not be made.
bool MakeVideo(const std::string& path, int seconds, int width, int height);

}  // namespace brendolax::upload::testing
