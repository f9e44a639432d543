/*
 * Wires a complete upload run out of the real policy, buckets, sequence and report, with scripted
 * pieces where a test must steer. The constructor builds the parts in order of need, stores an
 * account and ends with the medium upload; MakeRun then hands references to those parts to each
 * new run. Indexing passes through a callback that tests can fail or hold, and item lookups
 * through a host they can script. Both scripts are kept under mutexes or in an atomic, because the
 * run's workers read them while the test thread changes them.
 */
#include "core/intake/testing/upload_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "core/db/repo/setting_keys.h"
#include "core/platform/testing/media_fixtures.h"

namespace brendolax::intake::testing {

// Passing nullopt lets lookups through again. A lookup that has already read the script finishes
// with what it read.
void LookupHost::FailWith(std::optional<base::Error> error) {
  std::lock_guard lock(mu_);
  fail_ = std::move(error);
}

void LookupHost::ReportCollection(std::optional<std::string> collection) {
  std::lock_guard lock(mu_);
  collection_ = std::move(collection);
}

void LookupHost::SetConnection(std::string type) {
  std::lock_guard lock(mu_);
  connection_ = std::move(type);
}

// The script is copied under the lock and the lock dropped before the real lookup, so parallel
// lookups don't wait for one another. A scripted error wins over a scripted folder, and the real
// platform is then not asked.
base::Result<platform::LocalMediaItem> LookupHost::LocalMediaItem(const std::string& reference) {
  std::optional<std::string> collection;
  {
    std::lock_guard lock(mu_);
    if (fail_) return *fail_;
    collection = collection_;
  }
  platform::LocalMediaItem item = BX_TRY(real_.LocalMediaItem(reference));
  if (collection) item.Collection = *collection;
  return item;
}

std::string LookupHost::GetConnectionType() {
  std::lock_guard lock(mu_);
  return connection_;
}

// This step alone adds to the count, so runs() tells how often the sequence fetched the account.
base::Result<> CountingSyncSteps::FetchAccountInfo(const base::Context&) {
  ++runs_;
  return base::Ok();
}

// The repository belongs to up_, so the shared pointer gets a deleter that does nothing. That
// holds because up_ is declared first and therefore destroyed last.
UploadRunFixture::UploadRunFixture()
    : repo_(std::shared_ptr<db::Repo>(&up_.repo(), [](db::Repo*) {})),
      translations_(i18n::NewTranslations()),
      crash_(crash::NewCrashHandler(up_.data_dir() + "/crashes", "", "1.0", "test device",
                                    {.logger = log_.logger()})
                 .value()),
      hub_(std::make_unique<app::ObserverHub>(repo_, *translations_, *crash_, log_.logger())),
      host_(std::make_unique<LookupHost>(up_.data_dir(), up_.platform())),
      queue_(std::make_shared<screens::UploadViewModel>()),
      // The last error shows as its bare text.
      sync_line_(std::make_shared<screens::SyncViewModel>(
          [](std::string_view key) { return key == "sync.last_error" ? "%s" : std::string(key); },
          log_.logger())),
      switches_(repo_) {
  hub_->RegisterGridObserver(std::make_shared<app::testing::RecordingGridObserver>("grid", calls_));
  upload_screens_.Set(queue_, nullptr);
  sync_screens_.Set(sync_line_, nullptr);
  reconciler_ = std::make_unique<BucketReconciler>(repo_, *host_, sync_screens_, log_.logger());
  // Dereferences reconciler_, which must exist by now; the silence below needs sequence_ in the
  // same way.
  buckets_ = std::make_unique<AllowedBuckets>(
      *reconciler_, [] { return std::string("cli"); }, repo_, log_.logger());
  policy_ = std::make_unique<UploadPolicy>(repo_, *host_, switches_, log_.logger());
  sequence_ = std::make_unique<RemoteSyncSequence>(steps_, sync_screens_, log_.logger());
  silence_ = std::make_unique<ServiceSilence>(outcomes_, *sequence_);
  report_ = std::make_unique<SyncStateReport>(
      repo_, [] { return std::optional<account::StorageQuota>(); }, *hub_, sync_screens_,
      log_.logger());
  const base::Context ctx;
  // With nobody logged in, ShouldUpload refuses and a run would end before submitting anything.
  EXPECT_TRUE(repo().SetSetting(ctx, db::setting::kEmail, "user@example.com"));
  EXPECT_TRUE(repo().SetSetting(ctx, db::setting::kAccountId, "7"));
  RebuildMediumUpload("cli");
}

UploadRunFixture::~UploadRunFixture() = default;

// Destroys the previous medium upload, so a reference taken from medium_upload() dangles
// afterwards. Rebuild first, then make the run.
void UploadRunFixture::RebuildMediumUpload(std::string platform_name) {
  medium_upload_ = std::make_unique<MediumUpload>(MediumUploadServices{
      .repo = repo_,
      .host = *host_,
      .platform_name = std::move(platform_name),
      .uploads = up_.service(),
      .hub = *hub_,
      .screens = upload_screens_,
      .provider = std::shared_ptr<platform::Provider>(&up_.provider(), [](platform::Provider*) {}),
      .index = [this](const base::Context&, const db::Medium& m) -> base::Result<> {
        // Checked before the wait: a failing index answers at once even while indexing is held,
        // and records no id.
        if (index_fails_) return base::Error("index refused");
        std::unique_lock lock(indexed_mu_);
        // Waiting gives up the mutex, so other workers can enter and Indexed() can still be read.
        // The result is ignored: after a minute the medium counts as indexed, so a forgotten
        // release slows a test down instead of hanging it.
        index_released_.wait_for(lock, std::chrono::minutes(1), [this] { return !index_held_; });
        indexed_.push_back(m.id);
        return base::Ok();
      },
      .logger = log_.logger()});
}

void UploadRunFixture::HoldIndexing() {
  std::lock_guard lock(indexed_mu_);
  index_held_ = true;
}

void UploadRunFixture::ReleaseIndexing() {
  std::lock_guard lock(indexed_mu_);
  index_held_ = false;
  // Several workers may be waiting at once, so waking one would not do.
  index_released_.notify_all();
}

std::vector<int64_t> UploadRunFixture::Indexed() {
  std::lock_guard lock(indexed_mu_);
  return indexed_;
}

// The run refers to the fixture's parts and must not outlive the fixture. Too few workers are
// raised, so 1 runs as 2, and in fast mode the processor count replaces `workers`. The run sets
// the shared mode_ back to default at its end, so a second fast run needs it set again.
std::unique_ptr<UploadRun> UploadRunFixture::MakeRun(MediumUploader& uploader, int workers) {
  return std::make_unique<UploadRun>(UploadRunServices{.repo = repo_,
                                                       .uploader = uploader,
                                                       .policy = *policy_,
                                                       .buckets = *buckets_,
                                                       .sequence = *sequence_,
                                                       .silence = *silence_,
                                                       .report = *report_,
                                                       .hub = *hub_,
                                                       .sync_screens = sync_screens_,
                                                       .upload_screens = upload_screens_,
                                                       .uploads = up_.service(),
                                                       .crash = *crash_,
                                                       .mode = mode_,
                                                       .worker_count = workers,
                                                       .after_run = {},
                                                       .logger = log_.logger()});
}

int64_t UploadRunFixture::WaitingPhoto(const std::string& name) {
  const std::string path = up_.media_dir() + "/" + name;
  EXPECT_TRUE(platform::testing::MakeJpeg(path, 64, 48));
  // Distinct bytes, so that no two photos are duplicates.
  std::ofstream(path, std::ios::app) << name;
  return up_.AddWaiting(path, 0);
}

// The counter keeps references distinct: the first row is "/nowhere/1.jpg", the next
// "/nowhere/2.jpg". The ending stays the same for videos, since the type is passed on its own.
int64_t UploadRunFixture::WaitingRow(int64_t type) {
  return up_.AddWaiting("/nowhere/" + std::to_string(++next_row_) + ".jpg", type);
}

// Media created on the service but not yet confirmed are left out.
size_t UploadRunFixture::MediaOnService() {
  return fake().With([](api::testing::FakeState& s) {
    return static_cast<size_t>(std::ranges::count_if(s.creations.media, [](const auto& created) {
      return created.second.confirmed.has_value();
    }));
  });
}

// A failed ASSERT leaves this function but not the test that called it.
void UploadRunFixture::LogOut() { ASSERT_TRUE(repo().Clear(base::Context())); }

}  // namespace brendolax::intake::testing
