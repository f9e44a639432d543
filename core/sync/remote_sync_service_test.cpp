/*
 * Checks the statistics text, the single hand-over of share links, the refusal to run under an
 * ended context, and the repair of anonymous uploads. The repair tests give the fake service
 * medium keys sealed in two layers, under a collection key that is itself sealed with the index
 * key. They then look at the requests sent, the keys posted and the errors returned.
 */
#include "core/sync/remote_sync_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/crypto/seal.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(RemoteSyncStats, TextAndChanges) {
  // Seven different values, so two counters swapped in the text would be noticed.
  const RemoteSyncStats stats{.updated = 3,
                              .deleted = 2,
                              .added = 1,
                              .items_received = 9,
                              .failed = 4,
                              .faces_added = 5,
                              .labels_added = 6};
  EXPECT_EQ(stats.String(),
            "Added: 1, Deleted: 2, Updated: 3, Recieved: 9, Failed: 4, Faces: 5, Labels: 6");
  EXPECT_TRUE(stats.HasChanges());
  // Items received or failed, and faces or labels added, do not count as changes to media.
  EXPECT_FALSE(
      (RemoteSyncStats{.items_received = 9, .failed = 4, .faces_added = 5, .labels_added = 6}
           .HasChanges()));
  for (RemoteSyncStats one : {RemoteSyncStats{.updated = 1}, RemoteSyncStats{.deleted = 1},
                              RemoteSyncStats{.added = 1}}) {
    EXPECT_TRUE(one.HasChanges()) << one.String();
  }
}

TEST(RemoteSyncService, ASecondShareLinkForTheSameShareReplacesTheFirst) {
  testing::SyncFixture f;
  f.sync().SetPendingShareLink("12", "https://a/1");
  f.sync().SetPendingShareLink("12", "https://a/2");
  f.sync().SetPendingShareLink("13", "https://a/3");
  EXPECT_EQ(f.sync().TakePendingShareLink("12"), "https://a/2");
  // Taking a link removes it, so a second take finds nothing, while the link of share 13 is
  // untouched.
  EXPECT_EQ(f.sync().TakePendingShareLink("12"), std::nullopt);
  EXPECT_EQ(f.sync().TakePendingShareLink("13"), "https://a/3");
}

TEST(RemoteSyncService, ALockedRunWhoseContextEndedDoesNothing) {
  testing::SyncFixture f;
  base::CancellableContext ended = base::WithCancel(f.ctx());
  // The context ends before the call and nobody holds the lock, so the refusal does not depend on
  // having to wait.
  ended.cancel();
  bool ran = false;
  const base::Result<> result = f.sync().RunLocked(ended.ctx, [&]() -> base::Result<> {
    ran = true;
    return base::Ok();
  });
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(base::ErrCanceled()));
  EXPECT_FALSE(ran);
  // The refused run must leave the lock usable. RunLocked takes its return type from the callable,
  // here Result<int>.
  EXPECT_TRUE(f.sync().RunLocked(f.ctx(), [] { return base::Result<int>(7); }));
}

class AnonymousUploadRepair : public ::testing::Test {
 protected:
  // An upload into collection `collection`, whose key is sealed with `index_key`.
  api::AnonymousUpload Upload(int64_t media, int64_t collection, const crypto::Bytes& index_key,
                              const crypto::Bytes& medium_key) {
    // The key is the low byte of the collection id repeated 32 times: collection 5 gives 32 bytes
    // of 0x05. Ids in one test must differ in that byte to have different keys.
    const crypto::Bytes collection_key(32, static_cast<uint8_t>(collection));
    return {api::ID(media), crypto::Encrypt(medium_key, collection_key).value(),
            api::ID(collection), crypto::Encrypt(collection_key, index_key).value()};
  }

  testing::SyncFixture f_;
};

TEST_F(AnonymousUploadRepair, SealsEachMediumKeyWithTheDefaultCollectionKey) {
  const crypto::Bytes key_a(32, 0xa1);
  const crypto::Bytes key_b(32, 0xb2);
  f_.fake().With([&](FakeState& s) {
    s.anonymous_uploads = {Upload(101, 5, s.account.index_key, key_a),
                           Upload(102, 6, s.account.index_key, key_b)};
  });
  std::vector<int64_t> progress;
  ASSERT_TRUE(
      f_.sync().RepairAnonymousUploads(f_.ctx(), [&](int64_t i) { progress.push_back(i); }));
  // Progress hears the index of an item, so two uploads report 0 and 1, not 1 and 2.
  EXPECT_THAT(progress, ElementsAre(0, 1));
  // Both keys travel in a single POST after the list has been read.
  EXPECT_THAT(f_.Requests(), ElementsAre("GET /api/v1/sync/media/anonymous-uploads",
                                         "POST /api/v1/media/default-key"));
  f_.fake().With([&](FakeState& s) {
    // A failed ASSERT leaves the lambda, which keeps the index [1] below within bounds.
    ASSERT_EQ(s.added_default_keys.size(), 2u);
    EXPECT_EQ(s.added_default_keys[1].media_id, api::ID(102));
    // The medium key itself is unchanged by the repair; it is sealed anew, so the default
    // collection key now opens it to key_b.
    EXPECT_EQ(
        crypto::Decrypt(*s.added_default_keys[1].cry_key, s.account.default_collection_key).value(),
        key_b);
  });
  EXPECT_THAT(f_.log().Text(), HasSubstr(R"(msg="fixing anonymous uploads" count=2)"));
}

TEST_F(AnonymousUploadRepair, AnEmptyListSendsAndLogsNothing) {
  ASSERT_TRUE(f_.sync().RepairAnonymousUploads(f_.ctx(), nullptr));
  EXPECT_THAT(f_.Requests(), ElementsAre("GET /api/v1/sync/media/anonymous-uploads"));
  EXPECT_THAT(f_.log().Lines(), IsEmpty());
}

TEST_F(AnonymousUploadRepair, OneItemThatDoesNotOpenSendsNothing) {
  f_.fake().With([&](FakeState& s) {
    // The first upload opens and the second does not. Even the good one must not be sent, so a
    // repair is never left half done on the service.
    s.anonymous_uploads = {Upload(101, 5, s.account.index_key, crypto::Bytes(32, 1)),
                           Upload(102, 6, api::testing::WrongKey(), crypto::Bytes(32, 2))};
  });
  const base::Result<> repaired = f_.sync().RepairAnonymousUploads(f_.ctx(), nullptr);
  ASSERT_FALSE(repaired);
  EXPECT_THAT(repaired.error().Message(),
              HasSubstr("could not decrypt collection key for collectionId 6: "));
  EXPECT_THAT(f_.Requests(), Not(::testing::Contains(HasSubstr("default-key"))));

  f_.fake().With([&](FakeState& s) {
    // Now the list request itself fails, and the error names that step instead of a key.
    s.faults.Add("GET", "/api/v1/sync/media/anonymous-uploads", 2, {.status = 500});
  });
  const base::Result<> unlisted = f_.sync().RepairAnonymousUploads(f_.ctx(), nullptr);
  ASSERT_FALSE(unlisted);
  EXPECT_THAT(unlisted.error().Message(), HasSubstr("could not get anonymous uploads: "));
}

}  // namespace
}  // namespace brendolax::sync
