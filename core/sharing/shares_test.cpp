/*
 * Tests shares between two accounts whose libraries talk to one stateful fake of the service. Each
 * account is a Side, whose upload and push hooks don't send anything to the service's upload calls
 * but write remote ids straight into the local database. A test typically creates a share on the
 * first side, follows its link on the second, and then compares the results with the fake's state.
 * The fake's request lines show how far a refused call got, so tests clear them before the step
 * they want to judge. Background creation has to be waited for before its callback is read.
 */
#include "core/sharing/shares.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/api/metadata_codec.h"
#include "core/api/testing/stateful_fake.h"
#include "core/api/testing/test_account.h"
#include "core/crypto/seal.h"
#include "core/crypto/testing/hex.h"
#include "core/sharing/share_link.h"
#include "core/sharing/testing/sharing_fixture.h"
#include "core/sync/remote_sync_service.h"

namespace brendolax::sharing {
namespace {

using api::testing::FakeShare;
using api::testing::FakeState;
using api::testing::TestAccount;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// "index key of the second account!"
const crypto::Bytes kSecondIndexKey =
    crypto::testing::FromHex("696e646578206b6579206f6620746865207365636f6e64206163636f756e7421");

// One account's library with the share operations over it, all talking to one
// fake.
struct Side {
  // Both sides get the same account id and the same three filler keys, so only the email and the
  // index key tell them apart. The hooks below capture `this` and the fake by reference, so a Side
  // must stay where it was built and the fake must outlive it.
  Side(api::testing::StatefulFake &fake, const std::string &email, const crypto::Bytes &index_key) {
    db::AccountSettings account;
    account.account_id = "5";
    account.email = email;
    account.index_key = index_key;
    account.default_collection_key = crypto::Bytes(32, 1);
    account.label_key = crypto::Bytes(32, 2);
    account.main_key = crypto::Bytes(32, 3);
    if (!f.repo().SetAccount(base::Context(), account)) ADD_FAILURE() << "no account stored";
    client = std::make_shared<api::ApiClient>(fake.BaseUrl(), "agent", f.logger());
    shares = std::make_unique<Shares>(ShareServices{
        .repo = f.repo_ptr(),
        .client = client,
        .connection_type = [this] { return connection; },
        .upload_medium = [this](const base::Context &, int64_t id) -> base::Result<> {
          // The id is recorded before the failure switch is looked at, so a refused upload still
          // counts in `uploads`.
          uploads.push_back(id);
          if (upload_fails) return base::Error("storage refused");
          // Gives the medium a remote id that tests can work out in advance: local id 2 becomes
          // "902".
          f.store().Exec("UPDATE media SET remote_id = '" + std::to_string(900 + id) +
                         "', state = 1 WHERE id = " + std::to_string(id));
          return base::Ok();
        },
        .push_local_changes = [this, &fake](const base::Context &) -> base::Result<> {
          ++pushes;
          const auto rows = *f.repo().GetCollections(base::Context());
          for (const auto &row : rows) {
            // A collection that already has a remote id keeps it, so a repeated push changes
            // nothing for it.
            if (row.collection.remote_id) continue;
            // The remote id follows from the local one, for example 3 becomes 8003, which keeps it
            // apart from the 900 range of the media.
            const api::ID id(8000 + row.collection.id);
            f.store().Exec("UPDATE collection SET remote_id = '" + id.String() +
                           "' WHERE id = " + std::to_string(row.collection.id));
            auto name = crypto::Encrypt(crypto::AsBytes(row.collection.name), *row.collection.key);
            // The fake needs the name sealed with the collection's own key, because listing the
            // created shares shows the service's name and not the local one.
            fake.With([&](FakeState &s) { s.shares.collection_names[id] = *name; });
          }
          return base::Ok();
        },
        .set_pending_share_link = [this](std::string id, std::string link) { pending[id] = link; },
        .qr_code = [](std::string_view text) -> base::Result<crypto::Bytes> {
          // The code is simply the bytes of its text, so a test can compare it with the link
          // directly.
          return crypto::Bytes(text.begin(), text.end());
        },
        .tasks = &tasks,
        .logger = f.logger(),
        .clock = &f.store().clock(),
    });
  }

  testing::SharingFixture f;
  std::shared_ptr<api::ApiClient> client;
  // Read through the hook on each query, so a test can go offline after the side has been built.
  std::string connection = "wifi";
  std::vector<int64_t> uploads;
  bool upload_fails = false;
  int pushes = 0;
  // Links handed over on receiving, by the share's remote id. Nothing passes them on to a sync
  // service; a test that pulls has to do that itself.
  std::map<std::string, std::string> pending;
  utils::TaskGroup tasks;
  // Declared last so that it is destroyed first, while the task group, the logger and the state
  // its hooks use still exist.
  std::unique_ptr<Shares> shares;
};

class SharesTest : public ::testing::Test {
 protected:
  // Matches by substring, so requests for "/api/v1/share/kdf" are included as well as those for
  // the share itself.
  std::vector<std::string> ShareRequests() {
    std::vector<std::string> lines;
    for (const std::string &line : fake_.service().RequestLines()) {
      if (line.find("/api/v1/share") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  // A share of this account in the fake, of a collection whose key is the
  // fixture's.
  api::ID SeedShare(std::optional<api::ID> collection, const crypto::Bytes &password_key) {
    // The password is "pw-" plus the share's id, so each seeded share has its own. The caller
    // picks the key that seals it, which decides whether the listing can open it.
    return fake_.With([&](FakeState &s) {
      FakeShare share;
      share.id = s.NewId();
      // Without a given collection the share points to a fresh id that no library has a row for.
      share.collection_id = collection.value_or(s.NewId());
      share.cry_password =
          *crypto::Encrypt(crypto::AsBytes("pw-" + share.id.String()), password_key);
      share.link = "https://share.example.org/s/" + share.id.String();
      share.valid_until = base::Time::FromUnix(1893456000);  // 2030-01-01
      share.permission = api::SharePermission::kUploadsAllowed;
      // The name ends in a line break on purpose: the listing test checks that control characters
      // are replaced.
      s.shares.collection_names[share.collection_id] =
          *crypto::Encrypt(crypto::AsBytes("Theirs\n"), crypto::Bytes(32, 7));
      s.shares.shares[share.id] = share;
      return share.id;
    });
  }

  const base::Context ctx_;
  api::testing::StatefulFake fake_;
  // Declared after the fake, which both sides refer to, so they are destroyed before it.
  Side a_{fake_, TestAccount::Primary().email, TestAccount::Primary().index_key};
  Side b_{fake_, "second@example.org", kSecondIndexKey};
};

// Follows one share through creating, opening by link and receiving. Opening comes first because
// the key it yields is what the received key and the media keys are compared with.
TEST_F(SharesTest, AnAdHocShareOpensByLinkAndIsReceivedWithTheSameCollectionAndMedia) {
  // One medium already has a remote id and one exists only locally, so that only the second may be
  // uploaded.
  const int64_t uploaded = a_.f.Medium("901"), local = a_.f.Medium();
  // The uploaded medium is listed twice, to show that a duplicate is neither dropped nor refused.
  ShareParameters params{.id_list = std::to_string(uploaded) + "," + std::to_string(local) + "," +
                                    std::to_string(uploaded),
                         .allow_uploads = true};
  params.valid_minutes = 60;
  auto created = a_.shares->CreateAdHocShareSync(ctx_, params);
  ASSERT_TRUE(created) << created.error().Message();
  EXPECT_THAT(a_.uploads, ElementsAre(local));
  // Creation fills in what the caller left empty, writing a generated password and name back into
  // `params`.
  EXPECT_EQ(params.password.size(), 30);
  EXPECT_THAT(params.name, StartsWith("Share 20"));
  // The password stands after the "#", the part of a URL that is not sent in an HTTP request. The
  // display form leaves it out, along with the scheme.
  EXPECT_EQ(created->link,
            "https://share.example.org/s/" + created->remote_id + "#" + params.password);
  EXPECT_EQ(created->link_display, "share.example.org/s/" + created->remote_id);
  EXPECT_EQ(created->qr_code, crypto::Bytes(created->link.begin(), created->link.end()));
  EXPECT_THAT(a_.f.log().Text(), Not(HasSubstr(params.password)));

  // Anybody with the link reads the share.
  auto opened = b_.shares->OpenShare(ctx_, created->link);
  ASSERT_TRUE(opened) << opened.error().Message();
  EXPECT_EQ(opened->name, params.name);
  EXPECT_TRUE(opened->upload_enabled);
  EXPECT_EQ(opened->password, params.password);
  EXPECT_EQ(opened->link, created->link);
  EXPECT_EQ(opened->valid_until, "");
  EXPECT_EQ(opened->remote_id, created->remote_id);
  EXPECT_EQ(opened->created_by, TestAccount::Primary().id.Value());

  // The second account receives it: the service gets the same collection key,
  // sealed for that account, and the media's keys open with it.
  ASSERT_TRUE(b_.shares->ReceiveShare(ctx_, created->link));
  EXPECT_THAT(b_.pending, ElementsAre(std::pair(created->remote_id, created->link)));
  const auto [received, shared] = fake_.With(
      [&](FakeState &s) { return std::pair(s.shares.received, s.shares.shares.begin()->second); });
  ASSERT_EQ(received.size(), 1);
  // The sealed key opens with the second account's index key and equals the one read through the
  // link, so both accounts hold the same collection key.
  EXPECT_EQ(*crypto::Decrypt(received[0].cry_key, kSecondIndexKey), opened->key);
  EXPECT_EQ(shared.collection_id.Value(), opened->collection_id);
  ASSERT_EQ(shared.medias.size(), 3);
  // The order and the duplicate of the id list are kept: with local id 2 the share holds 901, 902,
  // 901.
  const std::vector<std::string> ids = {"901", std::to_string(900 + local), "901"};
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(shared.medias[i].media_id.String(), ids[i]);
    EXPECT_EQ(*crypto::Decrypt(*shared.medias[i].cry_key, opened->key), crypto::Bytes(32, 3));
  }
}

// Collection events are not what this test looks at.
class IgnoredCollectionEvents : public sync::CollectionObserver {
 public:
  void OnCollectionCreated(int64_t) override {}
  void OnCollectionDeleted(int64_t) override {}
  void OnCollectionUpdated(int64_t) override {}
  void OnMediaAdded(int64_t, int64_t) override {}
  void OnMediaRemoved(int64_t, int64_t) override {}
};

// Goes one step further than receiving: a real sync service pulls the share, and the collection
// and media must then be found in the second library.
TEST_F(SharesTest, AReceivedShareIsPulledIntoTheSecondLibraryWithTheSameCollectionAndMedia) {
  const int64_t uploaded = a_.f.Medium("901"), local = a_.f.Medium();
  // What the first account's uploads left in the service's media stream.
  const std::vector<std::string> ids = {"901", std::to_string(900 + local)};
  // The upload hook only sets a remote id in the local database, so the media records have to be
  // put into the fake here. Their ids must follow the hook's 900 plus local id.
  fake_.With([&](FakeState &s) {
    for (const std::string &id : ids) {
      api::MediaWithKey medium;
      medium.media.default_fields.id = *api::ID::FromString(id);
      medium.media.default_fields.status = api::MediaStatus::kUploaded;
      api::MediaMetaData meta;
      meta.name = "photo-" + id + ".jpg";
      // Sealed with the same 32 bytes of 3 that the pulled medium is expected to have as its key;
      // with another key the file name could not be read back.
      medium.media.cry_meta = *crypto::Encrypt(*api::Codec().Encode(meta), crypto::Bytes(32, 3));
      s.media.Put(std::move(medium), s.now);
    }
  });
  ShareParameters params{.name = "Holiday",
                         .valid_minutes = 60,
                         .id_list = std::to_string(uploaded) + "," + std::to_string(local)};
  auto created = a_.shares->CreateAdHocShareSync(ctx_, params);
  ASSERT_TRUE(created) << created.error().Message();
  ASSERT_TRUE(b_.shares->ReceiveShare(ctx_, created->link));

  sync::SyncServices services{b_.client, b_.f.repo_ptr(), b_.f.logger(), nullptr, nullptr};
  sync::RemoteSyncService pull(services);
  // Side only stores the link in a map, so it is handed on here, before the pull. The pulled
  // collection is expected to carry it as its share link.
  pull.SetPendingShareLink(b_.pending.begin()->first, b_.pending.begin()->second);
  IgnoredCollectionEvents events;
  ASSERT_TRUE(pull.SyncReceivedShares(ctx_, events));

  const api::ID collection =
      fake_.With([](FakeState &s) { return s.shares.shares.begin()->second.collection_id; });
  const auto album = b_.f.repo().FindCollectionByRemoteId(ctx_, collection.String());
  ASSERT_TRUE(album);
  EXPECT_EQ(album->name, "Holiday");
  EXPECT_TRUE(album->received_share);
  EXPECT_EQ(album->share_link, created->link);
  for (const std::string &id : ids) {
    SCOPED_TRACE(id);
    const auto medium = b_.f.repo().FindMediaByRemoteId(ctx_, *api::ID::FromString(id)).value();
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->key, crypto::Bytes(32, 3));
    EXPECT_EQ(medium->file_name, "photo-" + id + ".jpg");
    EXPECT_TRUE(medium->from_share);
    EXPECT_TRUE(b_.f.repo().IsMediaInCollection(ctx_, album->id, medium->id));
  }
}

TEST_F(SharesTest, AWrongPasswordAMalformedLinkAndAnExpiredShareStoreNothing) {
  // A password set by the caller is kept as it is, so the link ends in "#right" and no password is
  // generated.
  ShareParameters params{.password = "right", .id_list = std::to_string(a_.f.Medium("901"))};
  params.valid_minutes = 60;
  const ShareResult created = *a_.shares->CreateAdHocShareSync(ctx_, params);
  EXPECT_EQ(created.link, "https://share.example.org/s/" + created.remote_id + "#right");
  // The share id is valid and only the password differs, so the refusal has to come from the
  // service, as a 403.
  const std::string wrong = "https://share.example.org/s/" + created.remote_id + "#wrong";

  auto opened = b_.shares->OpenShare(ctx_, wrong);
  ASSERT_FALSE(opened);
  EXPECT_THAT(opened.error().Message(), HasSubstr("403"));
  EXPECT_THAT(b_.shares->ReceiveShare(ctx_, wrong).error().Message(), HasSubstr("403"));

  // Drops the requests made so far, so the empty list below speaks only for the two malformed
  // links: one lacks the password, the other the share id.
  fake_.service().ClearRequests();
  EXPECT_EQ(b_.shares->ReceiveShare(ctx_, "https://share.example.org/s/1").error().Message(),
            "invalid share link: password not found in URL");
  EXPECT_EQ(b_.shares->OpenShare(ctx_, "https://share.example.org#pw").error().Message(),
            "invalid URL structure, could not find shareId");
  EXPECT_THAT(ShareRequests(), IsEmpty());

  fake_.With([](FakeState &s) {
    // Moves the service's clock one minute past the end of validity. The link and password are
    // still right, so the 410 is due to the expiry alone.
    s.now = s.shares.shares.begin()->second.valid_until->Add(std::chrono::minutes(1));
  });
  EXPECT_THAT(b_.shares->ReceiveShare(ctx_, created.link).error().Message(), HasSubstr("410"));

  // Covers all the failed attempts above: none left a received share in the service or a pending
  // link on the second side.
  EXPECT_TRUE(fake_.With([](FakeState &s) { return s.shares.received.empty(); }));
  EXPECT_THAT(b_.pending, IsEmpty());
}

TEST_F(SharesTest, AnIterationCountOutsideTheLoginBoundsIsRefusedBeforeTheShareIsAskedFor) {
  const api::ID id = SeedShare(std::nullopt, crypto::Bytes(32, 7));
  // The last value, 2^63, doesn't fit a signed 64-bit integer. A conversion to one before the
  // check would make it negative, so it has to be refused as unsigned.
  for (uint64_t count : {uint64_t{999'999}, uint64_t{10'000'001}, uint64_t{1} << 63}) {
    fake_.With([&](FakeState &s) { s.shares.kdf_iterations = count; });
    fake_.service().ClearRequests();
    const std::string link = "https://share.example.org/s/" + id.String() + "#pw";
    EXPECT_EQ(b_.shares->OpenShare(ctx_, link).error().Message(), "invalid iteration count");
    EXPECT_EQ(b_.shares->ReceiveShare(ctx_, link).error().Message(), "invalid iteration count");
    // One request for each of the two calls, both for the key derivation parameters. The count is
    // checked before anything else is sent.
    EXPECT_THAT(ShareRequests(), ElementsAre(StartsWith("GET /api/v1/share/kdf"),
                                             StartsWith("GET /api/v1/share/kdf")));
  }
}

// The collection and its medium both start without a remote id, and the share can only name them
// by remote ids, so the push and the upload have to come first.
TEST_F(SharesTest, ALocalCollectionIsPushedAndItsMediaUploadedBeforeItIsShared) {
  const int64_t c = a_.f.Own("Trips|||Rome");
  const int64_t local = a_.f.Medium();
  a_.f.Member(c, local);
  ShareCollectionParameters params{.valid_minutes = 0, .collection_id = c};
  auto created = a_.shares->CreateCollectionShareSync(ctx_, params);
  ASSERT_TRUE(created) << created.error().Message();
  EXPECT_THAT(a_.uploads, ElementsAre(local));
  EXPECT_EQ(a_.pushes, 1);
  const FakeShare shared = fake_.With([](FakeState &s) { return s.shares.shares.begin()->second; });
  // The share carries the id the push hook wrote to the row, 8000 plus the local id.
  EXPECT_EQ(shared.collection_id.String(), *a_.f.Row(c).remote_id);
  EXPECT_EQ(shared.permission, api::SharePermission::kViewOnly);
  // A validity of 0 minutes is taken literally: the end is the clock's current time plus nothing,
  // not an unlimited share.
  EXPECT_EQ(shared.valid_until, a_.f.store().clock().Now());

  // Listed back with the link rebuilt from the sealed password.
  auto listed = a_.shares->GetCreatedShares(ctx_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1);
  EXPECT_EQ((*listed)[0].name, "Trips|||Rome");
  EXPECT_EQ((*listed)[0].link, created->link);
  EXPECT_EQ((*listed)[0].password, params.password);
}

// Three shares cover the cases: a password sealed with the index key, one sealed with a key that
// no known collection provides, and one sealed with the key of a collection in the library.
TEST_F(SharesTest, CreatedSharesOpenTheirPasswordWithEitherKeyAndLeaveOutTheUnreadable) {
  const api::ID with_index_key = SeedShare(api::ID(8101), TestAccount::Primary().index_key);
  const api::ID orphan = SeedShare(std::nullopt, crypto::Bytes(32, 7));
  const api::ID with_collection_key = SeedShare(api::ID(8102), crypto::Bytes(32, 7));
  // Gives the library rows for the two known collections. The middle share's collection gets none,
  // so neither way of opening its password works.
  a_.f.Synced("Mine", "8101");
  a_.f.Synced("Also mine", "8102");
  auto listed = a_.shares->GetCreatedShares(ctx_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2);
  // The readable shares keep the order they were seeded in, with the middle one left out.
  EXPECT_EQ((*listed)[0].remote_id, with_index_key.String());
  EXPECT_EQ((*listed)[0].password, "pw-" + with_index_key.String());
  EXPECT_EQ((*listed)[0].link, "https://share.example.org/s/" + with_index_key.String() + "#pw-" +
                                   with_index_key.String());
  // The local collection is called "Mine", so this also shows that the name comes from the
  // service.
  EXPECT_EQ((*listed)[0].name,
            "Theirs\uFFFD");  // no control character gets through
  EXPECT_EQ((*listed)[0].valid_until, "2030-01-01T00:00:00Z");
  EXPECT_TRUE((*listed)[0].upload_enabled);
  EXPECT_EQ((*listed)[1].remote_id, with_collection_key.String());
  // An unreadable share doesn't fail the listing; it is skipped and logged with its id.
  EXPECT_THAT(a_.f.log().Text(), HasSubstr("failed to map share"));
  EXPECT_THAT(a_.f.log().Text(), HasSubstr(orphan.String()));
}

TEST_F(SharesTest, OfflineEverythingButOpeningFailsBeforeAnyRequest) {
  a_.connection = "offline";
  // No medium was created, yet the error is about the connection, so that check comes before the
  // ids are looked up.
  ShareParameters adhoc{.id_list = "1"};
  ShareCollectionParameters collection{.collection_id = a_.f.Own("Trips")};
  const std::string link = "https://share.example.org/s/1#pw";
  EXPECT_EQ(a_.shares->CreateAdHocShareSync(ctx_, adhoc).error().Message(), "common.offline");
  EXPECT_EQ(a_.shares->CreateCollectionShareSync(ctx_, collection).error().Message(),
            "common.offline");
  EXPECT_EQ(a_.shares->ReceiveShare(ctx_, link).error().Message(), "common.offline");
  EXPECT_EQ(a_.shares->GetCreatedShares(ctx_).error().Message(), "common.offline");
  EXPECT_EQ(a_.shares->DeleteShare(ctx_, "42").error().Message(), "common.offline");
  // The empty date is reported even though the side is offline, so the date is parsed before the
  // connection is checked.
  EXPECT_THAT(a_.shares->UpdateShare(ctx_, "42", "", true).error().Message(),
              StartsWith("could not parse validUntil: "));
  EXPECT_THAT(ShareRequests(), IsEmpty());
}

TEST_F(SharesTest, UpdateAndDeleteChangeTheShareAndRefuseIdsThatAreNotDecimal) {
  const api::ID id = SeedShare(std::nullopt, crypto::Bytes(32, 7));
  // The seeded share allowed uploads; passing false has to turn it into a view-only one.
  ASSERT_TRUE(a_.shares->UpdateShare(ctx_, id.String(), "2030-01-01T00:00:00Z", false));
  const FakeShare changed = fake_.With([&](FakeState &s) { return s.shares.shares[id]; });
  EXPECT_EQ(changed.permission, api::SharePermission::kViewOnly);
  EXPECT_EQ(changed.valid_until, base::Time::FromUnix(1893456000));

  fake_.service().ClearRequests();
  // "4x2" makes sure that a leading number isn't enough; the whole text has to be decimal. The
  // empty text and a minus sign are refused too, before any request.
  for (const std::string bad : {"abc", "4x2", "", "-1"}) {
    EXPECT_THAT(a_.shares->UpdateShare(ctx_, bad, "2030-01-01T00:00:00Z", true).error().Message(),
                StartsWith("invalid share id"));
    EXPECT_THAT(a_.shares->DeleteShare(ctx_, bad).error().Message(),
                StartsWith("invalid share id"));
  }
  EXPECT_THAT(ShareRequests(), IsEmpty());

  ASSERT_TRUE(a_.shares->DeleteShare(ctx_, id.String()));
  EXPECT_THAT(ShareRequests(), ElementsAre("DELETE /api/v1/share?shareId=" + id.String()));
}

TEST_F(SharesTest, AFailedUploadSendsNoShareAndBadIdListsFailFirst) {
  a_.upload_fails = true;
  // The medium has no remote id, so creation has to upload it first and meets the failing hook.
  ShareParameters params{.id_list = std::to_string(a_.f.Medium())};
  EXPECT_THAT(a_.shares->CreateAdHocShareSync(ctx_, params).error().Message(),
              HasSubstr("before sharing: storage refused"));
  // An empty list is a parse error, not a share without media.
  ShareParameters empty{.id_list = ""};
  EXPECT_THAT(a_.shares->CreateAdHocShareSync(ctx_, empty).error().Message(),
              StartsWith("could not parse id"));
  // The limit is 153722867 minutes, the most whose nanoseconds still fit a signed 64-bit integer.
  // The id list is a valid one, so only the validity can be at fault.
  ShareParameters forever{.valid_minutes = kMaxValidMinutes + 1, .id_list = params.id_list};
  EXPECT_EQ(a_.shares->CreateAdHocShareSync(ctx_, forever).error().Message(),
            "invalid validity: 153722868 minutes");
  ShareParameters missing{.id_list = "424242"};
  EXPECT_EQ(a_.shares->CreateAdHocShareSync(ctx_, missing).error().Message(),
            "failed to find media by id or media is not uploaded: 424242");
  EXPECT_THAT(ShareRequests(), IsEmpty());
  // The single entry is the first, failed attempt. The request with the bad validity names the
  // same medium, so its validity is checked before any upload starts.
  EXPECT_EQ(a_.uploads.size(),
            1);  // nothing more was uploaded for the refused requests
}

// Keeps each call as a line, together with the thread it came from. There is no lock, so a test
// may read the fields only once the task group has been waited for.
class RecordingCallback : public ShareCallback {
 public:
  void Error(const std::string &message) override {
    calls.push_back("Error " + message);
    thread = std::this_thread::get_id();
  }
  void Result(const ShareResult &result) override {
    calls.push_back("Result " + result.link);
    thread = std::this_thread::get_id();
  }
  std::vector<std::string> calls;
  std::thread::id thread;
};

TEST_F(SharesTest, TheCallbackFormReportsOnceFromAnotherThread) {
  auto failing = std::make_shared<RecordingCallback>();
  // No collection 999 exists. The failure arrives through the callback, since the call itself
  // returns nothing to check.
  a_.shares->CreateCollectionShare(
      ctx_,
      std::make_shared<ShareCollectionParameters>(ShareCollectionParameters{.collection_id = 999}),
      failing);
  auto working = std::make_shared<RecordingCallback>();
  auto params = std::make_shared<ShareParameters>(
      ShareParameters{.id_list = std::to_string(a_.f.Medium("901"))});
  a_.shares->CreateAdHocShare(ctx_, params, working);
  // Both creations have to be finished before the callbacks and `params` are read, as they are
  // written from another thread.
  a_.tasks.Wait();
  // Matches the whole list, so a second call or an extra result would fail the test.
  EXPECT_THAT(failing->calls, ElementsAre("Error invalid collectionID: 999"));
  ASSERT_EQ(working->calls.size(), 1);
  EXPECT_THAT(working->calls[0], StartsWith("Result https://share.example.org/s/"));
  EXPECT_NE(working->thread, std::this_thread::get_id());
  // The caller's record holds what the creation generated.
  EXPECT_THAT(params->name, StartsWith("Share "));
  EXPECT_FALSE(params->password.empty());
  EXPECT_THAT(working->calls[0], EndsWith("#" + params->password));
}

}  // namespace
}  // namespace brendolax::sharing
