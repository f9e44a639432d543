// The sync service over a logged-in library and the stateful fake of the service, for
// the tests of the sync streams: the library holds the fake's test account with its
// keys, the index service runs the time indexer, and every line the service logs and
// every media event it reports is kept.
//
//   testing::SyncFixture f;
//   f.fake().With([&](api::testing::FakeState& s) { s.labels.Put(f.device().Label(...), s.now); });
//   ASSERT_TRUE(f.sync().SyncRemoteSearchLabels(f.ctx(), nullptr));
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/api/testing/other_device.h"
#include "core/api/testing/stateful_fake.h"
#include "core/base/testing/log_capture.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/i18n/translations.h"
#include "core/search/index_service.h"
#include "core/sync/remote_sync_service.h"

namespace brendolax::sync::testing {

// Every media event as a line: "added <id>", "removed <id>", "state <id> <state>",
// "liked <id> <0|1>", "hidden <id> <0|1>".
class RecordingMediaObserver : public MediaObserver {
 public:
  std::string Identifier() const override { return "recording"; }
  void MediaAdded(const db::Medium& medium) override;
  void MediaHideChanged(int64_t media_id, bool hidden) override;
  void MediaLikeChanged(int64_t media_id, bool liked) override;
  void MediaRemoved(int64_t media_id) override;
  void MediaStateUpdated(int64_t media_id, int64_t state) override;

  std::vector<std::string> events;
};

// Every collection event as a line: "created <id>", "deleted <id>", "updated <id>",
// "added <collection> <medium>", "removed <collection> <medium>".
class RecordingCollectionObserver : public CollectionObserver {
 public:
  void OnCollectionCreated(int64_t collection_id) override;
  void OnCollectionDeleted(int64_t collection_id) override;
  void OnCollectionUpdated(int64_t collection_id) override;
  void OnMediaAdded(int64_t collection_id, int64_t media_id) override;
  void OnMediaRemoved(int64_t collection_id, int64_t media_id) override;

  std::vector<std::string> events;
};

class SyncFixture {
 public:
  // `client_timeout` cuts every call of the service client.
  explicit SyncFixture(base::Duration client_timeout = api::RestClient::kDefaultTimeout);

  const base::Context& ctx() const { return ctx_; }
  api::testing::StatefulFake& fake() { return fake_; }
  const api::testing::OtherDevice& device() const { return device_; }
  const api::testing::TestAccount& account() const { return api::testing::TestAccount::Primary(); }
  db::Repo& repo() { return cache_.library().repo(); }
  db::testing::RepoFixture& library() { return cache_.library(); }
  cache::testing::CacheFixture& cache() { return cache_; }
  RemoteSyncService& sync() { return *sync_; }
  // What the service works with, for running its streams' parts alone.
  const SyncServices& services() const { return *services_; }
  // The sync service's own lines.
  const base::LogCapture& log() const { return log_; }
  RecordingMediaObserver& observer() { return observer_; }
  RecordingCollectionObserver& collections() { return collections_; }

  // A metadata record of a photo taken at `ts`, with these label and face ids.
  static api::MediaMetaData Meta(const std::string& name, const base::Time& ts,
                                 std::vector<int64_t> labels = {});
  // The same with one face, `face`, in the person of service id `person`.
  static api::MediaMetaData MetaWithFace(const std::string& name, const base::Time& ts,
                                         int64_t face, api::ID person);
  // Turns face sync on and stores the persons Anna ("7001") and Ben ("7002") as pulled.
  struct Persons {
    int64_t anna;
    int64_t ben;
  };
  Persons AnnaAndBen();
  // A medium another device uploaded, served by the fake's media stream from now on (and
  // in the default collection of its membership stream).
  api::ID Serve(const api::MediaMetaData& meta,
                api::MediaStatus status = api::MediaStatus::kUploaded);
  // The library's row of a service id.
  std::optional<db::Medium> Row(api::ID id);

  // The fake's request lines, and a fresh start of them.
  std::vector<std::string> Requests() { return fake_.service().RequestLines(); }
  void ClearRequests() { fake_.service().ClearRequests(); }

 private:
  base::Context ctx_ = base::Context::Background();
  api::testing::StatefulFake fake_;
  api::testing::OtherDevice device_;
  cache::testing::CacheFixture cache_;
  base::LogCapture log_;
  base::LogCapture client_log_;
  i18n::Translations translations_;
  std::optional<SyncServices> services_;
  std::unique_ptr<RemoteSyncService> sync_;
  RecordingMediaObserver observer_;
  RecordingCollectionObserver collections_;
};

}  // namespace brendolax::sync::testing
