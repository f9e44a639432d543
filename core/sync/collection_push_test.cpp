/*
 * Makes changes in the local library, pushes them to the fake service and checks three sides: the
 * requests sent, the records the fake holds and what became of the local rows. Faults set on the
 * fake hold a request, refuse it, or apply it and drop the answer; this is how changes made during
 * a request and lost answers are played out. Where a test checks requests, those of its setup are
 * cleared first, because the fake records them all. The account's default collection is among the
 * fake's collections too and is filtered out where they are counted.
 */
#include "core/sync/collection_push.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/testing/held_request.h"
#include "core/crypto/base64.h"
#include "core/crypto/seal.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Json = nlohmann::json;

const base::Time kAlbumShot = base::Time::FromUnix(1'704'065'400);
constexpr std::string_view kMembershipPath = "/api/v1/collection/media";

class CollectionPushTest : public ::testing::Test {
 protected:
  const crypto::Bytes key_ = api::testing::NewCollectionKey();

  // Local only: the row is dirty and has no service id until a push.
  db::Collection NewCollection(const std::string& name) {
    return f_.repo().InsertNewCollection(f_.ctx(), name, key_, std::nullopt).value();
  }
  // A collection of the service, known here and clean.
  db::Collection Synced(const std::string& name) {
    // Goes through the real push, so any other change still waiting in the library is sent with
    // it. Tests therefore call this before they make the changes they are about.
    const db::Collection c = NewCollection(name);
    const base::Result<> pushed = Push();
    EXPECT_TRUE(pushed) << pushed.error().Message();
    f_.ClearRequests();
    return Stored(c.id);
  }
  // Media of another device, pulled into the library: their local rows.
  std::vector<db::Medium> Media(int n) {
    std::vector<api::ID> ids;
    for (int i = 0; i < n; ++i)
      ids.push_back(f_.Serve(f_.Meta("m" + std::to_string(i), kAlbumShot)));
    // One pull brings in all the media served above, after which each has a local row with a
    // service id and a key, as a membership needs to be sent.
    EXPECT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
    f_.ClearRequests();
    std::vector<db::Medium> rows;
    for (api::ID id : ids) rows.push_back(*f_.Row(id));
    return rows;
  }
  // The collection must have a service id. One deleted on the service is still found, with the
  // status kDeleted.
  api::Collection Served(const db::Collection& c) {
    return f_.fake().With([&](FakeState& s) {
      return *s.collections.Get({std::stoll(*c.remote_id), 0});
    });
  }
  // Reads the row anew, since the copies a test holds do not follow a push. The row must exist;
  // tests for a removed row ask the repo directly.
  db::Collection Stored(int64_t id) {
    return f_.repo().GetCollectionById(f_.ctx(), id)->collection;
  }
  // In the order of sending, and with requests the fake answered with an error included. The path
  // has to match exactly.
  std::vector<Json> Bodies(std::string_view method, std::string_view path) {
    std::vector<Json> bodies;
    for (const auto& r : f_.fake().service().Requests()) {
      if (r.method == method && r.path == path) bodies.push_back(Json::parse(r.body));
    }
    return bodies;
  }
  // Counts over the whole library, not for one collection.
  int64_t DirtyMemberships() {
    return f_.library().Count("SELECT COUNT(*) FROM collection_media WHERE dirty = 1");
  }
  base::Result<> Push() { return f_.sync().SyncLocalCollectionChanges(f_.ctx()); }

  testing::SyncFixture f_;
};

TEST_F(CollectionPushTest, ANewCollectionIsCreatedSealedAndTakesTheServicesIdAndVersion) {
  const db::Medium cover = Media(1).at(0);
  db::Collection album = NewCollection("Holidays|||Rome");
  ASSERT_TRUE(f_.repo().UpdateCoverId(f_.ctx(), cover.id, album.id));
  album = Stored(album.id);
  ASSERT_TRUE(Push());

  // The look for a creation whose answer was lost, then the creation.
  EXPECT_THAT(f_.Requests(),
              ElementsAre(StartsWith("GET /api/v1/sync/collection?"), "POST /api/v1/collection"));
  const Json request = Bodies("POST", "/api/v1/collection").at(0);
  const auto sealed = [&](const char* key) {
    return crypto::Base64Decode(request[key].get<std::string>()).value();
  };
  // The key opens with the account's index key and the name with the collection's own key, so both
  // layers are checked apart. The name with separators in it has to come out whole.
  EXPECT_EQ(crypto::Decrypt(sealed("cryKey"), f_.account().index_key).value(), key_);
  EXPECT_EQ(crypto::ToString(crypto::Decrypt(sealed("cryName"), key_).value()), "Holidays|||Rome");
  EXPECT_EQ(request["coverMediaId"], *cover.remote_id);

  const db::Collection stored = Stored(album.id);
  ASSERT_TRUE(stored.remote_id);
  EXPECT_EQ(stored.dirty, 0);
  EXPECT_EQ(stored.version, 1);
  // The time is the service's and not this device's, as the later change is chosen by comparing
  // such times.
  EXPECT_EQ(stored.updated_at, Served(stored).default_fields.updated_at);
  EXPECT_EQ(Served(stored).cover_media_id, api::ID::FromString(*cover.remote_id).value());
}

TEST_F(CollectionPushTest, ChangedCollectionsAreUpdatedDeletedOrLeftOldestFirst) {
  db::Collection renamed = Synced("Old");
  const db::Collection deleted = Synced("Gone");
  ASSERT_TRUE(f_.repo().SetCollectionName(f_.ctx(), "New", renamed.id));
  ASSERT_TRUE(f_.repo().DeleteCollection(f_.ctx(), deleted));
  // The share and its collection have separate ids. The collection's is returned, because the
  // local row and the request to leave the share both go by it.
  const api::ID shared = f_.fake().With([&](FakeState& s) {
    const api::ID collection = s.NewId();
    s.received_shares.Put(f_.device().SealReceivedShare("Theirs", s.NewId(), collection, key_,
                                                        {api::ID(99), "Ann", "B"}),
                          s.now);
    return collection;
  });
  ASSERT_TRUE(f_.sync().SyncReceivedShares(f_.ctx(), f_.collections()));
  const db::Collection received = *f_.repo().FindCollectionByRemoteId(f_.ctx(), shared.String());
  ASSERT_TRUE(f_.repo().DeleteCollection(f_.ctx(), received));
  f_.ClearRequests();

  ASSERT_TRUE(Push());
  // The order is that in which the changes were made here. The received collection is left through
  // the share path and not deleted, as it belongs to someone else.
  EXPECT_THAT(f_.Requests(), ElementsAre("PUT /api/v1/collection",
                                         "DELETE /api/v1/collection?id=" + *deleted.remote_id,
                                         "DELETE /api/v1/share?collectionId=" + shared.String()));
  const Json update = Bodies("PUT", "/api/v1/collection").at(0);
  EXPECT_EQ(update["id"], *renamed.remote_id);
  // The update carries the version known here, 1, and the row ends with the 2 the service
  // answered.
  EXPECT_EQ(update["version"], 1);
  EXPECT_EQ(
      crypto::ToString(
          crypto::Decrypt(crypto::Base64Decode(update["cryName"].get<std::string>()).value(), key_)
              .value()),
      "New");
  renamed = Stored(renamed.id);
  EXPECT_EQ(renamed.dirty, 0);
  EXPECT_EQ(renamed.version, 2);
  EXPECT_EQ(renamed.updated_at, Served(renamed).default_fields.updated_at);
  EXPECT_FALSE(f_.repo().GetCollectionById(f_.ctx(), deleted.id));
  EXPECT_FALSE(f_.repo().GetCollectionById(f_.ctx(), received.id));
  // An own collection remains on the service with the deleted status, while the received one only
  // shows up among the shares left.
  EXPECT_EQ(Served(deleted).default_fields.status, api::CollectionStatus::kDeleted);
  EXPECT_THAT(f_.fake().With([](FakeState& s) { return s.left_shares; }), ElementsAre(shared));
}

TEST_F(CollectionPushTest, ACollectionDeletedWhileItsRenameIsOnTheWireIsDeletedThere) {
  const db::Collection album = Synced("Old");
  ASSERT_TRUE(f_.repo().SetCollectionName(f_.ctx(), "New", album.id));
  // The first PUT is held in the fake until the second function of WhileHeld has run, which puts
  // the deletion between the sending and the answer.
  f_.fake().With(
      [&](FakeState& s) { s.faults.Add("PUT", "/api/v1/collection", 1, {.hold = true}); });
  base::Result<> pushed;
  ASSERT_TRUE(api::testing::WhileHeld(
      f_.fake(), [&] { pushed = Push(); },
      [&] { EXPECT_TRUE(f_.repo().DeleteCollection(f_.ctx(), album)); }));
  ASSERT_TRUE(pushed) << pushed.error().Message();
  const db::Collection marked = Stored(album.id);
  // The push succeeded, yet recording the rename did not make the row clean: that would lose the
  // deletion. The next push finds state 1 and deletes on the service.
  EXPECT_EQ(std::tuple(marked.state, marked.dirty), std::tuple(1, 1));

  ASSERT_TRUE(Push());
  EXPECT_FALSE(f_.repo().GetCollectionById(f_.ctx(), album.id));
  EXPECT_EQ(Served(album).default_fields.status, api::CollectionStatus::kDeleted);
}

TEST_F(CollectionPushTest, ACollectionDeletedWhileItsCreationIsOnTheWireIsDeletedThere) {
  const db::Collection album = NewCollection("Brief");
  f_.fake().With(
      [&](FakeState& s) { s.faults.Add("POST", "/api/v1/collection", 1, {.hold = true}); });
  base::Result<> pushed;
  ASSERT_TRUE(api::testing::WhileHeld(
      f_.fake(), [&] { pushed = Push(); },
      [&] { EXPECT_TRUE(f_.repo().DeleteCollection(f_.ctx(), album)); }));
  ASSERT_TRUE(pushed) << pushed.error().Message();
  // One push is enough here, unlike after a held rename: CreateRemote sees the new state in the
  // row it gets back and deletes the collection at once.
  EXPECT_FALSE(f_.repo().GetCollectionById(f_.ctx(), album.id));
  const std::vector<api::Collection> served = f_.fake().With([](FakeState& s) {
    std::vector<api::Collection> all;
    for (const api::Collection& c : s.collections.All()) {
      if (c.default_fields.id != s.account.default_collection_id) all.push_back(c);
    }
    return all;
  });
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0].default_fields.status, api::CollectionStatus::kDeleted);

  // The next pull does not bring it back.
  ASSERT_TRUE(f_.sync().SyncRemoteCollections(f_.ctx(), f_.collections(), nullptr));
  // The read itself has to succeed first; only then does an empty list mean that the deleted
  // collection stayed away.
  ASSERT_TRUE(f_.repo().GetCollections(f_.ctx()));
  EXPECT_TRUE(f_.repo().GetCollections(f_.ctx())->empty());
}

// The creation reached the service but its answer did not reach this device: the next
// push finds the collection by its key and makes no second one, whether a pull came
// between or not, and a rename or a delete made meanwhile follows it there.
// The other device gave an album whose creation's answer was lost a cover this device has
// not pulled yet: the push finds the album before the pull brings the medium, and the pull
// then gives the album its cover.
TEST_F(CollectionPushTest, ACoverTheOtherDeviceGaveALostCreationComesWithItsMedium) {
  const db::Collection album = NewCollection("Brief");
  // The fake carries out the creation and then drops the connection, so the collection exists
  // there while this device sees a failure and keeps a row without a service id.
  f_.fake().With([](FakeState& s) {
    s.faults.Add("POST", "/api/v1/collection", 1, {.drop_connection = true, .applied = true});
  });
  ASSERT_FALSE(Push());
  const api::ID medium = f_.Serve(f_.Meta("a.jpg", kAlbumShot));
  f_.fake().With([&](FakeState& s) {
    // Far ahead of the local clock, so that the service's change is the later one and its cover is
    // taken over the album's empty one.
    s.now = base::Time::FromCivil(2100, 1, 1, 0, 0, 0, 0, 0);
    for (const api::Collection& c : s.collections.All()) {
      if (c.default_fields.id == s.account.default_collection_id) continue;
      s.collections.Change({c.default_fields.id.Value(), 0}, s.now,
                           [&](api::Collection& changed) { changed.cover_media_id = medium; });
    }
  });
  // Settles the album with its record although the cover's medium is not here yet. The stored
  // cursor does not move, so the pull below meets the same record again, by then with the medium
  // present.
  ASSERT_TRUE(Push());
  ASSERT_TRUE(f_.sync().SyncRemoteMediaChanges(f_.ctx(), nullptr, nullptr));
  ASSERT_TRUE(f_.sync().SyncRemoteCollections(f_.ctx(), f_.collections(), nullptr));
  EXPECT_EQ(Stored(album.id).cover_media_id, f_.Row(medium)->id);
}

TEST_F(CollectionPushTest, ACreationWhoseAnswerWasLostIsFoundAgainNotMadeTwice) {
  enum class Then { kPush, kPullThenPush, kRenameThenPush, kDeleteThenPush };
  for (const Then then :
       {Then::kPush, Then::kPullThenPush, Then::kRenameThenPush, Then::kDeleteThenPush}) {
    SCOPED_TRACE(static_cast<int>(then));
    // A fixture of its own for each case, since rows, cursor and records left by one case would
    // change the next. The member f_ is not used in this test.
    testing::SyncFixture f;
    const db::Collection album =
        f.repo()
            .InsertNewCollection(f.ctx(), "Brief", api::testing::NewCollectionKey(), std::nullopt)
            .value();
    f.fake().With([](FakeState& s) {
      s.faults.Add("POST", "/api/v1/collection", 1, {.drop_connection = true, .applied = true});
    });
    ASSERT_FALSE(f.sync().SyncLocalCollectionChanges(f.ctx()));
    // Here the pull finds the collection first, so the push that follows has nothing left to
    // create.
    if (then == Then::kPullThenPush) {
      ASSERT_TRUE(f.sync().SyncRemoteCollections(f.ctx(), f.collections(), nullptr));
    }
    // Makes the rename or deletion later than the creation; a rename has to be the later change to
    // win when the row is settled with the service's record.
    f.library().clock().Advance(base::seconds(1));
    if (then == Then::kRenameThenPush) {
      ASSERT_TRUE(f.repo().SetCollectionName(f.ctx(), "Longer", album.id));
    }
    if (then == Then::kDeleteThenPush) {
      ASSERT_TRUE(f.repo().DeleteCollection(f.ctx(), album));
    }
    const base::Result<> pushed = f.sync().SyncLocalCollectionChanges(f.ctx());
    ASSERT_TRUE(pushed) << pushed.error().Message();
    // A further pull after the push: had the collection not been matched to its row, it would come
    // in here as a second one.
    ASSERT_TRUE(f.sync().SyncRemoteCollections(f.ctx(), f.collections(), nullptr));

    const std::vector<api::Collection> served = f.fake().With([](FakeState& s) {
      std::vector<api::Collection> all;
      for (const api::Collection& c : s.collections.All()) {
        if (c.default_fields.id != s.account.default_collection_id) all.push_back(c);
      }
      return all;
    });
    ASSERT_EQ(served.size(), 1u);
    // The rows still without a service id; none may remain, or the next push would begin to create
    // again.
    const auto rows = f.repo().GetNewLocalCollections(f.ctx());
    ASSERT_TRUE(rows);
    EXPECT_THAT(*rows, IsEmpty());
    const auto local =
        f.repo().FindCollectionByRemoteId(f.ctx(), served[0].default_fields.id.String());
    if (then == Then::kDeleteThenPush) {
      EXPECT_EQ(served[0].default_fields.status, api::CollectionStatus::kDeleted);
      EXPECT_FALSE(local);
      continue;
    }
    ASSERT_TRUE(local);
    // The original row took the service id. A new row with the same name would pass the other
    // checks but lose what refers to the old id.
    EXPECT_EQ(local->id, album.id);
    EXPECT_EQ(local->dirty, 0);
    EXPECT_EQ(local->name, then == Then::kRenameThenPush ? "Longer" : "Brief");
    const api::Collection& c = served[0];
    // Opens the service's name with the local key, which shows both that the keys agree and that
    // the rename reached the service.
    EXPECT_EQ(crypto::ToString(crypto::Decrypt(*c.cry_name, *local->key).value()), local->name);
  }
}

// A collection deleted here before any push never reached the service: the push finds
// it nowhere there and only removes the row.
TEST_F(CollectionPushTest, ACollectionDeletedBeforeItsFirstPushOnlyGoesHere) {
  const db::Collection album = NewCollection("Never sent");
  ASSERT_TRUE(f_.repo().DeleteCollection(f_.ctx(), album));
  ASSERT_TRUE(Push());
  // The look for a lost creation is the only request: nothing is created just to be deleted, and
  // no deletion is sent for something the service never had.
  EXPECT_THAT(f_.Requests(), ElementsAre(StartsWith("GET /api/v1/sync/collection?")));
  EXPECT_FALSE(f_.repo().GetCollectionById(f_.ctx(), album.id));
}

// An update the service refuses as outdated stays dirty, and the push goes on with the
// next collection: the pull brings the service's version and settles it.
TEST_F(CollectionPushTest, AnOutdatedUpdateStaysForThePullAndThePushGoesOn) {
  const db::Collection stale = Synced("Stale");
  const db::Collection next = Synced("Next");
  ASSERT_TRUE(f_.repo().SetCollectionName(f_.ctx(), "Stale here", stale.id));
  ASSERT_TRUE(f_.repo().SetCollectionName(f_.ctx(), "Next here", next.id));
  f_.fake().With([&](FakeState& s) {
    // An empty change still raises the service's version, so the version the stale row sends is
    // behind and its update is refused.
    s.collections.Change({std::stoll(*stale.remote_id), 0}, s.now, [](api::Collection&) {});
  });
  const base::Result<> pushed = Push();
  ASSERT_TRUE(pushed) << pushed.error().Message();
  EXPECT_EQ(Stored(stale.id).dirty, 1);
  // The old version stays until a pull brings the newer one; the push takes nothing from the
  // refusal.
  EXPECT_EQ(Stored(stale.id).version, stale.version);
  EXPECT_EQ(Stored(next.id).dirty, 0);
  // The refusal counts as no error, so the collection after it is still sent in the same run and
  // moves on by one version.
  EXPECT_EQ(Stored(next.id).version, next.version + 1);
}

TEST_F(CollectionPushTest, AFailureEndsThePushAndWhatFollowsStaysDirty) {
  const db::Collection first = NewCollection("First");
  const db::Collection second = NewCollection("Second");
  // The number picks the request that fails: the first POST passes and the second gets status 500.
  f_.fake().With(
      [](FakeState& s) { s.faults.Add("POST", "/api/v1/collection", 2, {.status = 500}); });
  const auto pushed = Push();
  ASSERT_FALSE(pushed);
  EXPECT_THAT(pushed.error().Message(), HasSubstr("failed to create remote collection id:" +
                                                  std::to_string(second.id) + ", title: Second: "));
  // First was recorded as soon as its answer came, so the later failure does not undo it. Second
  // keeps no service id, and the next push looks for it before creating it.
  EXPECT_EQ(Stored(first.id).dirty, 0);
  EXPECT_EQ(Stored(second.id).dirty, 1);
  EXPECT_FALSE(Stored(second.id).remote_id);
}

TEST_F(CollectionPushTest, AdditionsGoInBatchesEachSettlingItsOwnRows) {
  const db::Collection album = Synced("Many");
  // 1500 uploaded media, written straight into the library.
  auto inserted = f_.library().db().ExecContext(
      f_.ctx(),
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)"
      " INSERT INTO media(remote_id, key, type, state, file_name, version)"
      " SELECT CAST(500000 + i AS TEXT), ?, 0, 1, 'x.jpg', 1 FROM n",
      crypto::Bytes(32, 3));
  ASSERT_TRUE(inserted) << inserted.error().Message();
  // Takes every medium in the library, which here is just the 1500 above, as a dirty addition:
  // state 0 with dirty set to 1.
  f_.library().Exec(
      "INSERT INTO collection_media(media_id, collection_id, dirty, state, updated_at)"
      " SELECT id, " +
      std::to_string(album.id) + ", 1, 0, '2026-01-01 00:00:00' FROM media");
  // The first batch is accepted and the second refused, which separates rows already settled from
  // rows still waiting.
  f_.fake().With(
      [](FakeState& s) { s.faults.Add("POST", std::string(kMembershipPath), 2, {.status = 500}); });

  EXPECT_FALSE(Push());
  std::vector<size_t> sizes;
  for (const Json& body : Bodies("POST", kMembershipPath)) sizes.push_back(body.size());
  // With 1000 memberships per request, 1500 make one full batch and one of 500. The refused one is
  // recorded as well.
  EXPECT_THAT(sizes, ElementsAre(1000u, 500u));
  // Only the refused batch is still dirty. Were the rows settled once at the end, all 1500 would
  // be, and the next push would send them all again.
  EXPECT_EQ(DirtyMemberships(), 500);
  const Json item = Bodies("POST", kMembershipPath).at(0).at(0);
  EXPECT_EQ(item["collectionId"], *album.remote_id);
  EXPECT_EQ(crypto::Decrypt(crypto::Base64Decode(item["cryKey"].get<std::string>()).value(), key_)
                .value(),
            crypto::Bytes(32, 3));

  ASSERT_TRUE(Push());
  EXPECT_EQ(DirtyMemberships(), 0);
  // The second push sent the 500 left over, and together with the first 1000 the service holds
  // each membership once.
  EXPECT_EQ(f_.fake().With([](FakeState& s) { return s.memberships.size(); }), 1500u);
}

TEST_F(CollectionPushTest, MembershipsOfMediaNotUploadedWaitAndRemovalsGoWithADeleteBody) {
  const db::Collection album = Synced("Album");
  const db::Medium uploaded = Media(1).at(0);
  // A medium with neither key nor service id, as it is before its upload.
  const int64_t waiting =
      f_.library().library().Insert(db::Medium{.state = -5, .file_name = "new.jpg"});
  ASSERT_TRUE(f_.repo().AddMediaToCollection(f_.ctx(), album.id, uploaded.id));
  ASSERT_TRUE(f_.repo().AddMediaToCollection(f_.ctx(), album.id, waiting));
  // Moves the medium to state 1 while its key and service id are still missing, so it is their
  // absence that holds the membership back and brings up the warning checked below.
  const int64_t uploaded_now[] = {waiting};
  ASSERT_TRUE(f_.repo().SetMediaStateBulk(f_.ctx(), uploaded_now, 1));
  ASSERT_TRUE(Push());
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("not syncing mediaAdd, because photo is not uploaded yet"));
  EXPECT_EQ(f_.repo().GetCollectionMedia(f_.ctx(), album.id, waiting)->dirty, 1);
  // The waiting membership does not block the others: the uploaded medium's goes out in the same
  // push.
  EXPECT_EQ(f_.repo().GetCollectionMedia(f_.ctx(), album.id, uploaded.id)->dirty, 0);

  ASSERT_TRUE(f_.repo().RemoveMediaFromCollection(f_.ctx(), album.id, uploaded.id));
  ASSERT_TRUE(f_.repo().RemoveMediaFromCollection(f_.ctx(), album.id, waiting));
  f_.ClearRequests();
  ASSERT_TRUE(Push());
  const std::vector<Json> removals = Bodies("DELETE", kMembershipPath);
  ASSERT_EQ(removals.size(), 1u);
  // The removal names both ids as strings in a list, sent as the body of a DELETE. The list has
  // one item, as the medium without a service id is left out.
  EXPECT_EQ(removals[0], Json::parse(R"([{"mediaId":")" + *uploaded.remote_id +
                                     R"(","collectionId":")" + *album.remote_id + R"("}])"));
  EXPECT_EQ(f_.repo().GetCollectionMedia(f_.ctx(), album.id, uploaded.id)->dirty, 0);
  // The membership's row is kept as removed and clean; it is not erased by the push.
  EXPECT_EQ(f_.repo().GetCollectionMedia(f_.ctx(), album.id, uploaded.id)->state, 1);
  // A removal without service ids stays, without a word.
  EXPECT_EQ(f_.repo().GetCollectionMedia(f_.ctx(), album.id, waiting)->dirty, 1);
  // The fake finds a membership by the collection's id first and the medium's second, and keeps it
  // with the removed status.
  EXPECT_EQ(f_.fake()
                .With([&](FakeState& s) {
                  return s.memberships.Get(
                      {std::stoll(*album.remote_id), std::stoll(*uploaded.remote_id)});
                })
                ->status,
            api::CollectionMediaKeyStatus::kRemoved);
}

}  // namespace
}  // namespace brendolax::sync
