/*
 * Runs Clear and ResetAccount against a real repository from RepoFixture and checks which data
 * goes and which stays. SetUp fills the account, one synced folder, cursors, settings and rows in
 * the library tables, so each test starts from the same full state. The first test covers the
 * logout, the second the reset that keeps the login, and the third a reset that breaks at its last
 * statement. ExpectLibraryEmpty holds what the two successful paths have in common.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crypto/base64.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::db {
namespace {

using ::testing::UnorderedElementsAre;

// Only the id varies between callers. It is given as text but must be numeric, since the tests
// read it back from GetAccountId as a number: "1001" becomes 1001.
AccountSettings Account(std::string id) {
  return AccountSettings{
      .account_id = std::move(id),
      .email = "a@example.com",
      .api_key = "api-key",
      .index_key = crypto::ToBytes("index-key"),
      .default_collection_key = crypto::ToBytes("collection-key"),
      .label_key = crypto::ToBytes("label-key"),
      .main_key = crypto::ToBytes("main-key"),
      .default_collection_id = "77",
  };
}

class RepoResetTest : public ::testing::Test {
 protected:
  // Order matters here: the medium and the label must exist before the row that joins them, and
  // likewise the collection and the cluster before the rows that name them by id 1.
  void SetUp() override {
    ASSERT_TRUE(repo_.SetAccount(ctx_, Account("1001")));
    ASSERT_TRUE(repo_.AddSyncDirectory(ctx_, "/photos", true));
    // Folder 1 is the one just added. Its scan time has to be set, or the later check that Clear
    // empties it would prove nothing.
    ASSERT_TRUE(repo_.SetSyncDirectoryLastScan(ctx_, 1, base::Time::FromUnix(1700000000)));
    ASSERT_TRUE(repo_.SetSetting(ctx_, "remoteCollectionCursor", "c1"));
    // Differs from the default "month", so the tests can tell a restored default from a kept
    // choice.
    ASSERT_TRUE(repo_.SetSetting(ctx_, "gridGrouping", "day"));
    ASSERT_TRUE(repo_.SetUpdateMediaCursor(ctx_, "m1"));
    ASSERT_EQ(repo_.GetUpdateMediaCursor(ctx_), "m1");  // now cached
    f_.library().Insert(Medium{.remote_id = "5", .local_reference = "/a.jpg", .state = 1});
    f_.Exec(
        "INSERT INTO search_label(language, label_type, text, autocomplete_order)"
        " VALUES (0, 1, 'beach', 1)");
    // Media holds a single row at this point, so the SELECT yields exactly one relation.
    f_.Exec("INSERT INTO search_label_media(media_id, label_id) SELECT id, 1 FROM media");
    f_.Exec("INSERT INTO log(ts, level, message, attributes) VALUES (1, 0, 'm', '')");
    f_.Exec("INSERT INTO cache_access_stat(type, reference, part) VALUES (11, 1, 0)");
    f_.Exec("INSERT INTO collection(name, updated_at, key) VALUES ('c', '2024-01-01', x'01')");
    f_.Exec(
        "INSERT INTO collection_media(media_id, collection_id, updated_at, version, dirty)"
        " SELECT id, 1, '2024-01-01', 0, 0 FROM media");
    f_.Exec("INSERT INTO clusters(name) VALUES ('Ada')");
    // The reset empties this table last, which is why the rollback test drops it to force a late
    // failure.
    f_.Exec("INSERT INTO face_cluster_exclusions(face_id, cluster_id) VALUES (1, 1)");
    // Belongs to no table the reset touches; ExpectLibraryEmpty expects this row to survive.
    f_.Exec("INSERT INTO user(remote_id, first_name, last_name) VALUES (9, 'Bo', 'Lee')");
  }

  // Clusters are not in the reset's own table list, so their count also covers the call that
  // clears the face data.
  void ExpectLibraryEmpty() const {
    for (const char* table : {"media", "search_label_media", "search_label", "log",
                              "cache_access_stat", "collection_media", "collection", "clusters",
                              "face_embeddings", "face_cluster_exclusions"}) {
      EXPECT_EQ(f_.Count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM user"), 1);
  }

  // Joins key and value into one string so that a single matcher catches missing, extra and wrong
  // settings alike.
  std::vector<std::string> SettingKeys() {
    std::vector<std::string> keys;
    const std::vector<Setting> settings = repo_.GetAllSettings(ctx_).value();
    for (const Setting& s : settings) keys.push_back(s.key + "=" + s.value);
    return keys;
  }

  const base::Context ctx_;
  testing::RepoFixture f_;
  Repo& repo_ = f_.repo();
};

// Seven settings remain: the four defaults Clear inserts, then the three storage figures that the
// account reset writes as "0". Clear passes false for delete_folders, so the folder row stays and
// only its last_scan becomes NULL.
TEST_F(RepoResetTest, ClearLeavesOnlyTheDefaultsAndTheFoldersNeverScanned) {
  ASSERT_TRUE(repo_.Clear(ctx_));
  EXPECT_THAT(SettingKeys(),
              UnorderedElementsAre("backupCamera=true", "backupVideos=true", "gridGrouping=month",
                                   "gridColumnCount=3", "remoteStorageUsedByMe=0",
                                   "remoteStorageUsed=0", "remoteStorageAvailable=0"));
  EXPECT_EQ(repo_.GetSetting(ctx_, "apiKey"), std::nullopt);
  EXPECT_EQ(repo_.GetSetting(ctx_, "gridGrouping"), "month");
  EXPECT_FALSE(repo_.IsLoggedIn(ctx_));
  EXPECT_TRUE(repo_.GetMainKey(ctx_).empty());
  const std::vector<SyncFolder> folders = repo_.GetSyncDirectories(ctx_).value();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].last_scan, std::nullopt);
  ExpectLibraryEmpty();

  // The same Repo object must accept another account after a logout, without being reopened.
  ASSERT_TRUE(repo_.SetAccount(ctx_, Account("2002")));
  EXPECT_EQ(repo_.GetAccountId(), 2002);
}

// ResetAccount passes true for delete_folders, so the folder goes too, while settings other than
// the sync positions and storage figures stay, such as "day" for the grid.
TEST_F(RepoResetTest, ResetKeepsTheLoginAndStartsTheSyncFromEmptyCursors) {
  ASSERT_TRUE(repo_.ResetAccount(ctx_));
  // SetUp read "m1" through the cache, so an empty answer needs both the row deleted and the
  // cached value forgotten.
  EXPECT_EQ(repo_.GetUpdateMediaCursor(ctx_), "");
  EXPECT_EQ(f_.SettingRow("remoteCollectionCursor"), std::nullopt);
  EXPECT_EQ(repo_.GetSetting(ctx_, "remoteStorageUsed"), "0");
  EXPECT_EQ(repo_.GetSetting(ctx_, "gridGrouping"), "day");
  EXPECT_TRUE(repo_.IsLoggedIn(ctx_));
  EXPECT_EQ(repo_.GetMainKey(ctx_), crypto::ToBytes("main-key"));
  EXPECT_EQ(repo_.GetAccountId(), 1001);
  EXPECT_TRUE(repo_.GetSyncDirectories(ctx_).value().empty());
  ExpectLibraryEmpty();
}

TEST_F(RepoResetTest, AResetThatFailsHalfwayKeepsTheLibraryAndItsCursors) {
  // The last step fails: nothing before it may stay done.
  f_.Exec("DROP TABLE face_cluster_exclusions");
  // By the time the DELETE on the dropped table fails, the folder, media and cursor deletes have
  // already run; the counts of 1 and the old cursors below show that the transaction took them
  // back.
  EXPECT_FALSE(repo_.ResetAccount(ctx_));
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM media"), 1);
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM sync_folder"), 1);
  EXPECT_EQ(repo_.GetUpdateMediaCursor(ctx_), "m1");
  EXPECT_EQ(f_.SettingRow("remoteCollectionCursor"), "c1");
}

}  // namespace
}  // namespace brendolax::db
