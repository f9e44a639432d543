/*
 * Runs the file-backed secret store against a real directory: each test has a temporary library of
 * its own and keeps the store's file in that library's folder. Where persistence matters, a second
 * store of the same path reads what the first one wrote, so the value must have gone through the
 * file. Two tests plant a broken file by hand and capture the default logger while the store sets
 * it aside. The last two check the file names the store uses and the place LibrarySecretStore
 * picks.
 */
#include "core/db/repo/secret_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/testing/temp_library.h"

namespace brendolax::db {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;

class FileSecretStoreTest : public ::testing::Test {
 protected:
  std::string path() const { return library_.dir() + "/secrets.json"; }

  testing::TempLibrary library_;
};

TEST_F(FileSecretStoreTest, KeepsEntriesAcrossStoresOfTheSameFile) {
  FileSecretStore store(path());
  // The outer Optional matches a Result that holds a value, the inner one the entry itself: the
  // read must succeed and find nothing, and a failed read would not match.
  EXPECT_THAT(store.Get("apiKey"), Optional(std::optional<std::string>()));
  ASSERT_TRUE(store.Set("apiKey", "k-1"));
  ASSERT_TRUE(store.Set("mainKey", "bWFpbg=="));
  ASSERT_TRUE(store.Set("apiKey", "k-2"));

  FileSecretStore other(path());
  EXPECT_THAT(other.Get("apiKey"), Optional(Optional(std::string("k-2"))));
  ASSERT_TRUE(other.Remove("apiKey"));
  ASSERT_TRUE(other.Remove("apiKey"));  // no entry: no error
  // The removal went through `other`, so `store` passes only if it does not answer from entries it
  // remembers.
  EXPECT_THAT(store.Get("apiKey"), Optional(std::optional<std::string>()));
  EXPECT_THAT(store.Get("mainKey"), Optional(Optional(std::string("bWFpbg=="))));
}

TEST_F(FileSecretStoreTest, TheFileIsTheOwnersAloneAndNoTemporaryFileStays) {
  FileSecretStore store(path());
  ASSERT_TRUE(store.Set("apiKey", "k"));
  ASSERT_TRUE(store.Set("apiKey", "k2"));
  struct stat info {};
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  // The mask drops the file type that st_mode also carries and leaves the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  int files = 0;
  // The second Set replaces an existing file, so a temporary file left by either change would show
  // here as another name.
  for (const auto& entry : std::filesystem::directory_iterator(library_.dir())) {
    EXPECT_EQ(entry.path().filename(), "secrets.json");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(FileSecretStoreTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  // The text is cut off inside the value, so it does not parse, yet it holds a recognisable secret
  // that the log is searched for at the end.
  const std::string damaged = "{\"apiKey\": \"s3cr3t-value";
  base::LogCapture log;
  const base::Logger before = base::DefaultLogger();
  base::SetDefaultLogger(log.logger());
  // The first round's aside file is still there in the second, so the store has to move on to the
  // numbered name and leave the earlier file alone.
  for (const std::string& aside : {path() + ".damaged", path() + ".damaged-1"}) {
    std::ofstream(path()) << damaged;
    FileSecretStore store(path());
    EXPECT_THAT(store.Get("apiKey"), Optional(std::optional<std::string>()));
    std::stringstream kept;
    kept << std::ifstream(aside).rdbuf();
    EXPECT_EQ(kept.str(), damaged) << aside;
    ASSERT_TRUE(store.Set("mainKey", "x"));  // logging in again works
    EXPECT_THAT(FileSecretStore(path()).Get("mainKey"), Optional(Optional(std::string("x"))));
  }
  base::SetDefaultLogger(before);
  EXPECT_THAT(log.Text(), HasSubstr("secret store was damaged"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("s3cr3t")));
}

TEST_F(FileSecretStoreTest, AnEntryThatIsNotUtf8IsRefusedAndTheOthersStay) {
  FileSecretStore store(path());
  ASSERT_TRUE(store.Set("apiKey", "k"));
  // A lone continuation byte (0x87) spoils the value of the first pair, and 0xFF, which never
  // occurs in UTF-8, the name of the second. The first pair names an entry that exists, so the
  // final check also shows that a refused change keeps the old value.
  for (const auto& [name, value] : {std::pair{"apiKey", "s3cr3t\x87"}, {"key\xff", "v"}}) {
    const auto set = store.Set(name, value);
    ASSERT_FALSE(set);
    EXPECT_THAT(set.error().Message(), HasSubstr("not valid UTF-8"));
    EXPECT_THAT(set.error().Message(), Not(HasSubstr("s3cr3t")));
  }
  EXPECT_THAT(FileSecretStore(path()).Get("apiKey"), Optional(Optional(std::string("k"))));
}

// What deleting a library removes beside its database: every file the store made, and
// nothing else.
TEST_F(FileSecretStoreTest, TheStoresOwnFilesAreKnownByName) {
  base::LogCapture log;
  const base::Logger before = base::DefaultLogger();
  base::SetDefaultLogger(log.logger());
  for (int i = 0; i < 2; ++i) {
    std::ofstream(path()) << "not json";
    ASSERT_TRUE(FileSecretStore(path()).Set("apiKey", "k"));  // sets the damaged file aside
  }
  base::SetDefaultLogger(before);
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(library_.dir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("secrets")) made.push_back(name);
  }
  EXPECT_THAT(made, ::testing::UnorderedElementsAre("secrets.json", "secrets.json.damaged",
                                                    "secrets.json.damaged-1"));
  made.push_back("secrets.json.tmp-a1B2c3");  // a change whose writer was killed
  for (const std::string& name : made) EXPECT_TRUE(IsLibrarySecretStoreFile(name)) << name;
  // Each name misses the pattern at one point: an unknown suffix, no dot after "json", three
  // characters after "tmp-" instead of six, a slash among the six, a number that is absent or no
  // number, text in front, or the bare stem.
  for (const char* name :
       {"secrets.json.bak", "secrets.jsonx", "secrets.json.tmp-abc", "secrets.json.tmp-a/b2c3",
        "secrets.json.damaged-", "secrets.json.damaged-x", "my secrets.json", "secrets"}) {
    EXPECT_FALSE(IsLibrarySecretStoreFile(name)) << name;
  }
}

TEST_F(FileSecretStoreTest, TheLibrarysStoreLiesBesideItsDatabase) {
  auto store = LibrarySecretStore(library_.path());
  ASSERT_TRUE(store->Set("apiKey", "k"));
  EXPECT_TRUE(std::filesystem::exists(path()));
}

}  // namespace
}  // namespace brendolax::db
