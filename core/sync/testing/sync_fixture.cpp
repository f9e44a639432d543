/*
 * Wires a RemoteSyncService to a test library and a fake service, with helpers to fill both sides.
 * The constructor stores the account first, then builds the services over the fixture's own
 * repository. A test can put a medium on the fake with Serve, run a stream through sync() and look
 * up the result with Row under the id Serve returned. The observers keep the calls they get as
 * lines, in call order.
 */
#include "core/sync/testing/sync_fixture.h"

#include <gtest/gtest.h>

#include "core/db/repo/setting_keys.h"
#include "core/search/date_indexer.h"

namespace brendolax::sync::testing {

void RecordingMediaObserver::MediaAdded(const db::Medium& medium) {
  events.push_back("added " + std::to_string(medium.id));
}
void RecordingMediaObserver::MediaHideChanged(int64_t media_id, bool hidden) {
  events.push_back("hidden " + std::to_string(media_id) + " " + std::to_string(hidden));
}
void RecordingMediaObserver::MediaLikeChanged(int64_t media_id, bool liked) {
  events.push_back("liked " + std::to_string(media_id) + " " + std::to_string(liked));
}
void RecordingMediaObserver::MediaRemoved(int64_t media_id) {
  events.push_back("removed " + std::to_string(media_id));
}
void RecordingMediaObserver::MediaStateUpdated(int64_t media_id, int64_t state) {
  events.push_back("state " + std::to_string(media_id) + " " + std::to_string(state));
}

void RecordingCollectionObserver::OnCollectionCreated(int64_t collection_id) {
  events.push_back("created " + std::to_string(collection_id));
}
void RecordingCollectionObserver::OnCollectionDeleted(int64_t collection_id) {
  events.push_back("deleted " + std::to_string(collection_id));
}
void RecordingCollectionObserver::OnCollectionUpdated(int64_t collection_id) {
  events.push_back("updated " + std::to_string(collection_id));
}
// The collection comes first: medium 9 put in collection 3 gives "added 3 9", where the media
// observer's "added 9" holds the medium alone.
void RecordingCollectionObserver::OnMediaAdded(int64_t collection_id, int64_t media_id) {
  events.push_back("added " + std::to_string(collection_id) + " " + std::to_string(media_id));
}
void RecordingCollectionObserver::OnMediaRemoved(int64_t collection_id, int64_t media_id) {
  events.push_back("removed " + std::to_string(collection_id) + " " + std::to_string(media_id));
}

SyncFixture::SyncFixture(base::Duration client_timeout) {
  const api::testing::TestAccount& a = account();
  db::AccountSettings settings;
  settings.account_id = a.id.String();
  settings.email = a.email;
  settings.api_key = "fake-api-key";
  settings.main_key = a.main_key;
  settings.index_key = a.index_key;
  settings.label_key = a.label_key;
  settings.default_collection_key = a.default_collection_key;
  settings.default_collection_id = a.default_collection_id.String();
  // A constructor cannot use the ASSERT macros, so a failure is recorded and the services are
  // built all the same.
  if (auto stored = repo().SetAccount(ctx_, settings); !stored) {
    ADD_FAILURE() << "storing the test account: " << stored.error().Message();
  }

  // The fixture owns the repository; the services only borrow it.
  std::shared_ptr<db::Repo> repo(&this->repo(), [](db::Repo*) {});
  // Borrowing works because cache_, which holds the repository, is declared before services_ and
  // sync_ and so is destroyed after them.
  auto index = std::make_shared<search::IndexService>(
      *repo, log_.logger(), translations_,
      std::vector<std::shared_ptr<search::Indexer>>{std::make_shared<search::DateIndexer>()}, 1);
  services_ = SyncServices{std::make_shared<api::ApiClient>(fake_.BaseUrl(), "agent",
                                                            client_log_.logger(), client_timeout),
                           repo, log_.logger(), cache_.cache(), std::move(index)};
  sync_ = std::make_unique<RemoteSyncService>(*services_);
}

std::optional<db::Medium> SyncFixture::Row(api::ID id) {
  auto row = repo().FindMediaByRemoteId(ctx_, id);
  if (!row) {
    // Recorded as a failure, so a test that expects no row cannot pass because the read went
    // wrong.
    ADD_FAILURE() << "reading the row of " << id.String() << ": " << row.error().Message();
    return std::nullopt;
  }
  return *std::move(row);
}

api::MediaMetaData SyncFixture::Meta(const std::string& name, const base::Time& ts,
                                     std::vector<int64_t> labels) {
  api::MediaMetaData meta;
  meta.name = name;
  meta.file_size = 1000;
  meta.width = 4;
  meta.height = 3;
  meta.timestamp = ts;
  // Twenty bytes is the length of a SHA-1 digest. All records made here share this hash, so it
  // cannot tell two media apart.
  meta.sha1_hash = crypto::Bytes(20, 7);
  for (int64_t label : labels) meta.search_labels.push_back(api::ID(label));
  return meta;
}

api::MediaMetaData SyncFixture::MetaWithFace(const std::string& name, const base::Time& ts,
                                             int64_t face, api::ID person) {
  api::MediaMetaData meta = Meta(name, ts);
  // The person is a service id: for Anna 7001, not the library id AnnaAndBen returns. All faces
  // made here share one embedding, so only their ids and persons differ.
  meta.face_embeddings = {
      {.embedding = std::vector<float>(128, 0.5f), .model = 1, .cluster_id = person, .id = face}};
  return meta;
}

SyncFixture::Persons SyncFixture::AnnaAndBen() {
  EXPECT_TRUE(repo().SetFeatureEnabled(ctx_, db::setting::kFaceSyncFlag, true));
  const db::Cluster persons[] = {{.name = "Anna", .remote_id = "7001"},
                                 {.name = "Ben", .remote_id = "7002"}};
  EXPECT_TRUE(repo().InsertClustersBulk(ctx_, persons));
  // Finds the library id by service id. found says the read worked, *found that there is a row;
  // without either the id is 0 and the test goes on.
  const auto id = [&](const char* remote) {
    auto found = repo().FindClusterByRemoteId(ctx_, remote);
    EXPECT_TRUE(found && *found) << remote;
    return found && *found ? (*found)->id : 0;
  };
  return {.anna = id("7001"), .ben = id("7002")};
}

api::ID SyncFixture::Serve(const api::MediaMetaData& meta, api::MediaStatus status) {
  return fake_.With([&](api::testing::FakeState& s) {
    const api::ID id = s.NewId();
    // The medium and its membership are stored under one id within one With call; the library
    // learns of them only by a pull.
    s.media.Put(device_.Medium(meta, id, status), s.now);
    s.memberships.Put({.media_id = id, .collection_id = s.account.default_collection_id}, s.now);
    return id;
  });
}

}  // namespace brendolax::sync::testing
