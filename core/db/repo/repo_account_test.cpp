/*
 * Runs the account operations against a real repository from RepoFixture and checks each result
 * from several sides: through the repository's getters, in the settings rows, in the secret store
 * and in the log. Rows can also be put in place directly through the fixture, which shows what the
 * repository serves from its cache and what it reads anew. Failures are provoked with a trigger in
 * the database or a secret store told to refuse changes, to show that a login is stored whole or
 * not at all. Tests that loop over cases build a new fixture for each, so no case sees the rows of
 * another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/crypto/base64.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;

// The values all differ, so that two mixed-up fields would show: the storage figures are 10, 20
// and 30, and each key has its own text. "faceSync" is left out, and one flag is off while the
// other is on.
AccountSettings Account() {
  return AccountSettings{
      .account_id = "1234567",
      .email = "a@example.com",
      .first_name = "Ada",
      .last_name = "Lovelace",
      .support_token = "support-1",
      .api_key = "api-key-c0ffee",
      .storage_used_by_me = 10,
      .language = "de",
      .index_key = crypto::ToBytes("index-key-bytes"),
      .default_collection_key = crypto::ToBytes("collection-key-bytes"),
      .label_key = crypto::ToBytes("label-key-bytes"),
      .main_key = crypto::ToBytes("main-key-bytes"),
      .default_collection_id = "987654321",
      .storage_used = 20,
      .storage_available = 30,
      .feature_flags = {{"showGpsMap", false}, {"faceRecognition", true}},
  };
}

class RepoAccountTest : public ::testing::Test {
 protected:
  const base::Context ctx_;
  testing::RepoFixture f_;
  Repo& repo() { return f_.repo(); }
};

TEST_F(RepoAccountTest, LoginStoresTheAccountWithItsKeysInTheSecretStore) {
  // A cursor stored before the login makes the later check for an empty one meaningful; without
  // it, an untouched setting would pass as well.
  ASSERT_TRUE(repo().SetUpdateMediaCursor(ctx_, "cursor-from-before"));
  ASSERT_TRUE(repo().SetAccount(ctx_, Account()));
  EXPECT_TRUE(repo().IsLoggedIn(ctx_));
  EXPECT_EQ(repo().GetAccountId(), 1234567);
  EXPECT_EQ(repo().GetUpdateMediaCursor(ctx_), "");
  EXPECT_EQ(repo().GetMainKey(ctx_), crypto::ToBytes("main-key-bytes"));
  EXPECT_EQ(repo().GetIndexKey(ctx_), crypto::ToBytes("index-key-bytes"));
  EXPECT_EQ(repo().GetLabelKey(ctx_), crypto::ToBytes("label-key-bytes"));
  EXPECT_EQ(repo().GetDefaultCollectionKey(ctx_), crypto::ToBytes("collection-key-bytes"));
  EXPECT_EQ(repo().GetApiKey(ctx_), "api-key-c0ffee");
  EXPECT_THAT(repo().GetDefaultCollectionId(ctx_), Optional(api::ID(987654321)));
  EXPECT_EQ(f_.SettingRow("showMap"), "false");
  EXPECT_EQ(f_.SettingRow("feature_face_recognition"), "true");
  EXPECT_EQ(f_.SettingRow("remoteStorageAvailable"), "30");

  // Each secret is checked on both sides: no row in the database, where it would lie in plain
  // text, and an entry in the store.
  for (std::string_view secret : setting::kSecrets) {
    EXPECT_EQ(f_.SettingRow(secret), std::nullopt) << secret;
    EXPECT_TRUE(f_.secrets().Entries().contains(std::string(secret))) << secret;
  }
  // The API key is searched for as it is, the main key in its Base64 form, since that is the text
  // the settings code handles.
  const std::string logs = f_.AllLogText();
  EXPECT_THAT(logs, Not(HasSubstr("api-key-c0ffee")));
  EXPECT_THAT(logs, Not(HasSubstr(crypto::Base64Encode(crypto::ToBytes("main-key-bytes")))));
  // Still logged in after a restart, which reads everything anew.
  EXPECT_TRUE(f_.Restart().IsLoggedIn(ctx_));
}

TEST_F(RepoAccountTest, AFailedLoginLeavesNothingBehind) {
  // SetAccount writes "remoteStorageUsed" as the thirteenth of its sixteen values, so twelve, the
  // e-mail and the API key among them, are already written when the trigger refuses. ABORT undoes
  // only the failing statement and leaves the transaction open, so clearing the earlier rows is up
  // to the repository.
  f_.Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'remoteStorageUsed' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(repo().SetAccount(ctx_, Account()));
  // Nothing of the rolled-back transaction is cached or kept in the secret store.
  EXPECT_FALSE(repo().IsLoggedIn(ctx_));
  // The API key is the telling secret here, as it is written before the refusal; the main key
  // comes after it and is never reached.
  EXPECT_EQ(repo().GetApiKey(ctx_), std::nullopt);
  EXPECT_EQ(repo().GetSetting(ctx_, "email"), std::nullopt);
  EXPECT_THAT(repo().GetMainKey(ctx_), IsEmpty());
  EXPECT_THAT(f_.secrets().Entries(), IsEmpty());
  EXPECT_EQ(f_.SettingRow("email"), std::nullopt);
}

TEST_F(RepoAccountTest, ASecretStoreThatFailsRollsTheLoginBack) {
  // Only the secret store refuses; the database would accept every row. The missing "email" row, a
  // plain setting, therefore shows that the failure took the database changes back too.
  f_.secrets().FailChanges(true);
  EXPECT_FALSE(repo().SetAccount(ctx_, Account()));
  EXPECT_EQ(f_.SettingRow("email"), std::nullopt);
  EXPECT_FALSE(repo().IsLoggedIn(ctx_));
}

TEST_F(RepoAccountTest, LoggedInNeedsAllFourSettingsAndTakesEmptyTexts) {
  const std::vector<std::string> keys = {"email", "accountId", "defaultCollectionId",
                                         "defaultCollectionKey"};
  for (const std::string& missing : keys) {
    // A new fixture for each missing key, as the rows of the round before would make the login
    // complete.
    testing::RepoFixture f;
    for (const std::string& key : keys) {
      if (key != missing) {
        ASSERT_TRUE(f.repo().SetSetting(ctx_, key, ""));
      }
    }
    EXPECT_FALSE(f.repo().IsLoggedIn(ctx_)) << "without " << missing;
    // Adding the one missing key, again with an empty text, has to flip the answer, which proves
    // that nothing else was lacking.
    ASSERT_TRUE(f.repo().SetSetting(ctx_, missing, ""));
    EXPECT_TRUE(f.repo().IsLoggedIn(ctx_)) << "with " << missing;
  }
}

TEST_F(RepoAccountTest, UnknownFeatureFlagsAreLoggedAndSkipped) {
  AccountSettings account = Account();
  account.feature_flags = {{"showGpsMap", false}, {"beta", true}};
  ASSERT_TRUE(repo().SetAccount(ctx_, account));
  EXPECT_EQ(f_.SettingRow("showMap"), "false");
  // Neither the prefixed nor the bare name may appear, so an unknown flag leaves no row under
  // either spelling.
  EXPECT_EQ(f_.SettingRow("feature_beta"), std::nullopt);
  EXPECT_EQ(f_.SettingRow("beta"), std::nullopt);
  int warnings = 0;
  // Each warning line has to be about the unknown flag, and the count has to be one, so the known
  // flag "showGpsMap" must not cause a warning.
  for (const std::string& line : f_.log().Lines()) {
    if (line.find("level=WARN") != std::string::npos) {
      ++warnings;
      EXPECT_THAT(line, HasSubstr("unknown feature flag"));
      EXPECT_THAT(line, HasSubstr("key=beta"));
    }
  }
  EXPECT_EQ(warnings, 1);
}

TEST_F(RepoAccountTest, TheServicesValueLosesOnlyToAnUnsentLocalChange) {
  // `stored` and `dirty` describe the row before the update, `service` is the reported flag, and
  // the last two fields are the row expected afterwards.
  struct Case {
    std::optional<std::string> stored;
    bool dirty;
    bool service;
    std::string want_value;
    bool want_dirty;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, false, true, "true", false},  // new row, not dirty
           {"true", false, false, "false", false},      // clean row takes the service's
           {"true", true, false, "true", true},         // the unsent local change wins
           {"true", true, true, "true", false},         // the same value clears the mark
       }) {
    testing::RepoFixture f;
    if (c.stored) f.PutSettingRow("showMap", *c.stored, c.dirty);
    // This read also fills the cache. In the second case "true" is cached and the service reports
    // false, so the final GetSetting would still give "true" if the update did not drop the cached
    // value.
    ASSERT_TRUE(f.repo().GetSetting(ctx_, "showMap") == c.stored);  // cached before
    ASSERT_TRUE(f.repo().SetAccountUpdates(
        ctx_,
        AccountUpdates{.email = "a@example.com", .feature_flags = {{"showGpsMap", c.service}}}));
    EXPECT_EQ(f.SettingRow("showMap"), c.want_value);
    EXPECT_EQ(f.SettingDirty("showMap"), c.want_dirty);
    EXPECT_EQ(f.repo().GetSetting(ctx_, "showMap"), c.want_value);
  }
}

TEST_F(RepoAccountTest, AccountUpdatesTouchNeitherKeysNorCursor) {
  ASSERT_TRUE(repo().SetAccount(ctx_, Account()));
  ASSERT_TRUE(repo().SetUpdateMediaCursor(ctx_, "c-7"));
  // The fields not named here, such as the first name, are written too, as empty texts or zeros;
  // the test looks only at what was given and at what must survive.
  ASSERT_TRUE(
      repo().SetAccountUpdates(ctx_, AccountUpdates{.email = "b@example.com",
                                                    .language = "fr",
                                                    .storage_used = 99,
                                                    .feature_flags = {{"faceSync", true}}}));
  EXPECT_EQ(repo().GetSetting(ctx_, "email"), "b@example.com");
  EXPECT_EQ(f_.SettingRow("remoteStorageUsed"), "99");
  EXPECT_EQ(f_.SettingRow("feature_face_sync"), "true");
  EXPECT_EQ(repo().GetUpdateMediaCursor(ctx_), "c-7");
  EXPECT_EQ(repo().GetMainKey(ctx_), crypto::ToBytes("main-key-bytes"));
}

TEST_F(RepoAccountTest, FeatureFlagsAndTheirDirtyMarks) {
  // The row starts out marked, so the check after SetFeatureEnabled shows that the write itself
  // removes the mark.
  f_.PutSettingRow("feature_face_sync", "false", /*dirty=*/true);
  ASSERT_TRUE(repo().SetFeatureEnabled(ctx_, "face_sync", true));
  EXPECT_TRUE(repo().IsFeatureEnabled(ctx_, "face_sync"));
  EXPECT_FALSE(f_.SettingDirty("feature_face_sync"));
  ASSERT_TRUE(repo().SetFeatureDirty(ctx_, "face_sync", true));
  auto dirty = repo().GetDirtySettings(ctx_);
  ASSERT_TRUE(dirty);
  EXPECT_THAT(*dirty, ElementsAre(Field(&Setting::key, "feature_face_sync")));
  // The second key has no row: the call must succeed all the same and must not create one.
  const std::vector<std::string> keys = {"feature_face_sync", "noSuchKey"};
  ASSERT_TRUE(repo().SetSettingsDirty(ctx_, keys, false));
  EXPECT_THAT(repo().GetDirtySettings(ctx_), Optional(IsEmpty()));
  EXPECT_EQ(f_.SettingRow("noSuchKey"), std::nullopt);
  EXPECT_FALSE(repo().IsFeatureEnabled(ctx_, "face_recognition"));
}

TEST_F(RepoAccountTest, ReferralRedemptionsAreStoredAsJson) {
  // The amounts 5 and 50 differ so that a swap of the two settings would be seen.
  ASSERT_TRUE(
      repo().SetReferralSettings(ctx_, "CODE", "https://r.example/CODE", 5, 50, std::nullopt));
  EXPECT_EQ(f_.SettingRow("referralRedemptions"), "null");
  EXPECT_EQ(f_.SettingRow("referralBonusBytes"), "5");
  EXPECT_EQ(f_.SettingRow("referralTotalBonusBytes"), "50");
  ASSERT_TRUE(
      repo().SetReferralSettings(ctx_, "CODE", "u", 0, 0, std::vector<api::ReferralRedemption>{}));
  EXPECT_EQ(f_.SettingRow("referralRedemptions"), "[]");
  // The first name is left unset to show that it is written as null and not dropped. The time is
  // 1,700,000,000 seconds after the epoch, 22:13:20 UTC on 14 November 2023, plus 5 nanoseconds,
  // which gives the fraction .000000005.
  const std::vector<api::ReferralRedemption> one = {
      {.bytes = 1024, .status = "done", .date = base::Time::FromUnix(1'700'000'000, 5)}};
  ASSERT_TRUE(repo().SetReferralSettings(ctx_, "CODE", "u", 0, 0, one));
  EXPECT_EQ(
      f_.SettingRow("referralRedemptions"),
      R"([{"firstName":null,"bytes":1024,"status":"done","date":"2023-11-14T22:13:20.000000005Z"}])");
}

TEST_F(RepoAccountTest, KeysThatDoNotDecodeAreEmpty) {
  // The space and the exclamation mark lie outside the Base64 alphabet. The label key below was
  // never stored, so both ways to an empty key are covered.
  ASSERT_TRUE(repo().SetSetting(ctx_, "indexKey", "not base64!"));
  EXPECT_THAT(repo().GetIndexKey(ctx_), IsEmpty());
  EXPECT_THAT(repo().GetLabelKey(ctx_), IsEmpty());
  EXPECT_EQ(repo().GetDefaultCollectionId(ctx_), std::nullopt);
  // With a text that is no number the answer changes from nothing to ID 0.
  ASSERT_TRUE(repo().SetSetting(ctx_, "defaultCollectionId", "x1"));
  EXPECT_THAT(repo().GetDefaultCollectionId(ctx_), Optional(api::ID(0)));
}

TEST_F(RepoAccountTest, TheAccountIdIsKeptOnlyOnceFound) {
  // This first call finds no id. Had it kept the 0 as an answer, the 42 put in the row next would
  // not be seen; once 42 has been found, the later 43 is ignored.
  EXPECT_EQ(repo().GetAccountId(), 0);
  f_.PutSettingRow("accountId", "42");
  EXPECT_EQ(repo().GetAccountId(), 42);
  f_.PutSettingRow("accountId", "43");
  EXPECT_EQ(repo().GetAccountId(), 42);
}

TEST_F(RepoAccountTest, CursorsAreEmptyUntilStored) {
  EXPECT_EQ(repo().GetInitialMediaCursor(ctx_), "");
  ASSERT_TRUE(repo().SetInitialMediaCursor(ctx_, "i-1"));
  EXPECT_EQ(repo().GetInitialMediaCursor(ctx_), "i-1");
  // The row's name shows that the initial cursor is stored apart from the update cursor, so moving
  // one leaves the other alone.
  EXPECT_EQ(f_.SettingRow("initialRemoteMediaCursor"), "i-1");
}

}  // namespace
}  // namespace brendolax::db
