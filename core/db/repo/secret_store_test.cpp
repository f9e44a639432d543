#include "core/db/repo/secret_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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
  EXPECT_THAT(store.Get("apiKey"), Optional(std::optional<std::string>()));
  ASSERT_TRUE(store.Set("apiKey", "k-1"));
  ASSERT_TRUE(store.Set("mainKey", "bWFpbg=="));
  ASSERT_TRUE(store.Set("apiKey", "k-2"));

  FileSecretStore other(path());
  EXPECT_THAT(other.Get("apiKey"), Optional(Optional(std::string("k-2"))));
  ASSERT_TRUE(other.Remove("apiKey"));
  ASSERT_TRUE(other.Remove("apiKey"));  // no entry: no error
  EXPECT_THAT(store.Get("apiKey"), Optional(std::optional<std::string>()));
  EXPECT_THAT(store.Get("mainKey"), Optional(Optional(std::string("bWFpbg=="))));
}

TEST_F(FileSecretStoreTest, TheFileIsTheOwnersAloneAndNoTemporaryFileStays) {
  FileSecretStore store(path());
  ASSERT_TRUE(store.Set("apiKey", "k"));
  ASSERT_TRUE(store.Set("apiKey", "k2"));
  struct stat info {};
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(library_.dir())) {
    EXPECT_EQ(entry.path().filename(), "secrets.json");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(FileSecretStoreTest, ADamagedFileFailsWithoutQuotingIt) {
  std::ofstream(path()) << "{\"apiKey\": \"s3cr3t-value";
  FileSecretStore store(path());
  auto read = store.Get("apiKey");
  ASSERT_FALSE(read);
  EXPECT_THAT(read.error().Message(), HasSubstr("is damaged"));
  EXPECT_THAT(read.error().Message(), Not(HasSubstr("s3cr3t")));
  // A change does not replace what it cannot read.
  EXPECT_FALSE(store.Set("mainKey", "x"));
}

TEST_F(FileSecretStoreTest, AnEntryThatIsNotUtf8IsRefusedAndTheOthersStay) {
  FileSecretStore store(path());
  ASSERT_TRUE(store.Set("apiKey", "k"));
  for (const auto& [name, value] : {std::pair{"apiKey", "s3cr3t\x87"}, {"key\xff", "v"}}) {
    const auto set = store.Set(name, value);
    ASSERT_FALSE(set);
    EXPECT_THAT(set.error().Message(), HasSubstr("not valid UTF-8"));
    EXPECT_THAT(set.error().Message(), Not(HasSubstr("s3cr3t")));
  }
  EXPECT_THAT(FileSecretStore(path()).Get("apiKey"), Optional(Optional(std::string("k"))));
}

TEST_F(FileSecretStoreTest, TheLibrarysStoreLiesBesideItsDatabase) {
  auto store = LibrarySecretStore(library_.path());
  ASSERT_TRUE(store->Set("apiKey", "k"));
  EXPECT_TRUE(std::filesystem::exists(path()));
}

}  // namespace
}  // namespace brendolax::db
