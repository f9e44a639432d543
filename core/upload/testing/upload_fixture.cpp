#include "core/upload/testing/upload_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/api/testing/test_account.h"
#include "core/crypto/base64.h"
#include "core/exec/cmd.h"

namespace brendolax::upload::testing {

namespace fs = std::filesystem;

void RecordingUploadObserver::UploadProgress(int64_t, int64_t uploaded, int64_t total) {
  std::lock_guard lock(mu_);
  last_progress_ = {uploaded, total};
}

// Returns a copy, so the caller can go through it while uploads still add calls.
std::vector<std::string> RecordingUploadObserver::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::pair<int64_t, int64_t> RecordingUploadObserver::LastProgress() const {
  std::lock_guard lock(mu_);
  return last_progress_;
}

void RecordingUploadObserver::Add(std::string_view call, int64_t id, std::string detail) {
  std::lock_guard lock(mu_);
  // The detail brings its own separator: "Error", 3 and ": no space" give "Error 3: no space".
  calls_.push_back(std::string(call) + " " + std::to_string(id) + detail);
}

// The lock is held through on_apply, so parallel calls wait for it, and an on_apply that led back
// into this method would deadlock.
void StubSidecar::Apply(const platform::LocalMediaItem& item, api::MediaMetaData& record) {
  std::lock_guard lock(mu_);
  seen.push_back(item.LocalReference);
  // Fields left unset here keep what the record already holds.
  if (description) record.description = description;
  if (time) record.timestamp = *time;
  if (on_apply) on_apply();
}

UploadFixture::UploadFixture(base::Clock* upload_clock) {
  // The media folder lies beside the cache folder, not in it, so LeftOnDisk() does not count the
  // tests' own media files.
  const std::string root = fs::path(cf_.dir()).parent_path().string();
  media_dir_ = root + "/media";
  fs::create_directories(media_dir_);
  platform_ = platform::NewDesktopPlatform("test-device", root, log_.logger(), true);
  platform_->SetDirectories({platform::SyncDirectory{.ID = 1, .Path = media_dir_}});

  const api::testing::TestAccount& account = api::testing::TestAccount::Primary();
  const base::Context ctx;
  // EXPECT and not ASSERT, because the fatal checks return from the function and cannot be used in
  // a constructor.
  EXPECT_TRUE(
      repo().SetSetting(ctx, "defaultCollectionId", account.default_collection_id.String()));
  EXPECT_TRUE(repo().SetSetting(ctx, "defaultCollectionKey",
                                crypto::Base64Encode(account.default_collection_key)));

  // The repo belongs to cf_, so the shared pointer gets a deleter that does nothing. cf_ is
  // declared before service_ and is therefore destroyed after it.
  std::shared_ptr<db::Repo> shared_repo(&repo(), [](db::Repo*) {});
  provider_ =
      std::make_shared<platform::Provider>(cf_.cache(), platform_, platform_, log_.logger());
  service_ = std::make_unique<UploadService>(
      shared_repo, log_.logger(), std::make_shared<UploadClient>(), provider_,
      std::make_shared<api::ApiClient>(fake_.BaseUrl(), "upload-test", log_.logger()), platform_,
      sidecar_, 2, upload_clock ? *upload_clock : library().clock());
}

UploadFixture::~UploadFixture() = default;

std::string UploadFixture::data_dir() const { return fs::path(cf_.dir()).parent_path().string(); }

int64_t UploadFixture::AddWaiting(const std::string& path, int64_t type,
                                  std::optional<db::Bytes> meta_data,
                                  std::optional<base::Time> ts) {
  return library().library().Insert(db::Medium{.ts = ts,
                                               .local_reference = path,
                                               .meta_data = std::move(meta_data),
                                               .type = type,
                                               .state = db::kUploadStatePending,
                                               .file_name = fs::path(path).filename().string()});
}

db::Medium UploadFixture::Row(int64_t id) {
  auto row = repo().FindMediaById(base::Context(), id);
  // A missing row marks the test as failed but does not stop it; the caller goes on with an empty
  // medium.
  EXPECT_TRUE(row) << "no medium " << id;
  return row.value_or(db::Medium{});
}

bool UploadFixture::Exists(int64_t id) {
  return repo().FindMediaById(base::Context(), id).has_value();
}

base::Result<std::optional<db::Medium>> UploadFixture::Import(int64_t id, std::string_view mode) {
  const db::Medium row = Row(id);
  UploadSource source = BX_TRY(service().PrepareUploadSource(id, row.local_reference.value_or("")));
  // The result is held back without BX_TRY so that the source is released after a failed import
  // too. If the release fails, its error is returned in place of the import's result.
  auto imported = service().ImportNotImportedMediaItem(base::Context(), row, mode, source);
  BX_TRY(source.Release());
  return imported;
}

base::Result<> UploadFixture::ImportAndUpload(int64_t id, UploadObserver& observer) {
  const db::Medium row = Row(id);
  UploadSource source = BX_TRY(service().PrepareUploadSource(id, row.local_reference.value_or("")));
  std::optional<db::Medium> imported =
      BX_TRY(service().ImportNotImportedMediaItem(base::Context(), row, "all", source));
  base::Result<> uploaded;
  // The import may give no medium or one with another id. Nothing is uploaded then, and the
  // default result is returned.
  if (imported && imported->id == id)
    uploaded = service().UploadMediaItem(base::Context(), *imported, observer, source);
  BX_TRY(source.Release());
  return uploaded;
}

std::vector<std::string> UploadFixture::LeftOnDisk() const {
  std::vector<std::string> left;
  for (const std::string& dir : {cf_.dir(), data_dir() + "/uploads"}) {
    // With an error code, a folder that does not exist counts as empty instead of throwing.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      // Folders are passed over, so empty ones left behind do not show up.
      if (it->is_regular_file()) left.push_back(it->path().string());
    }
  }
  return left;
}

// Two generated inputs, a test picture and a sine tone, get the same duration. For 2 seconds at
// 320 by 240 the first is "testsrc=size=320x240:rate=25:duration=2", which is 50 frames, and the
// group size of 25 starts a new key frame at the 26th. An existing file at the path is
// overwritten.
bool MakeVideo(const std::string& path, int seconds, int width, int height) {
  const std::string duration = std::to_string(seconds);
  std::vector<std::string> args = {"-v",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc=size=" + std::to_string(width) + "x" +
                                       std::to_string(height) + ":rate=25:duration=" + duration,
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=duration=" + duration,
                                   "-c:v",
                                   "libx264",
                                   "-preset",
                                   "ultrafast",
                                   "-g",
                                   "25",
                                   "-c:a",
                                   "aac",
                                   "-shortest",
                                   "-y",
                                   path};
  return exec::Command("/usr/bin/ffmpeg", std::move(args)).Run().has_value();
}

}  // namespace brendolax::upload::testing
