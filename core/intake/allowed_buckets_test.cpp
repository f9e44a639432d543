/*
 * Pins how a phone's buckets or albums become stored folders with switches, how the enabled ones
 * are cached, and how that list decides whether an incoming item is taken. Apart from the plain
 * name check, the tests build an IntakeFixture for a platform name, seed folders through the
 * repository and script the host's answer, then read the stored folders back. The host's answer
 * has to be set before the first read of the cached list, since later reads reuse that list until
 * Invalidate.
 */
#include "core/intake/allowed_buckets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/intake/testing/intake_fixture.h"

namespace brendolax::intake {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

const base::Context& kBackground = base::Context::Background();

// The map sorts by directory name, so callers can compare with ElementsAre whatever order the
// repository returns.
std::map<std::string, bool> Folders(db::Repo& repo) {
  std::map<std::string, bool> out;
  const std::vector<db::SyncFolder> folders = repo.GetSyncDirectories(kBackground).value();
  for (const db::SyncFolder& f : folders) out[f.directory] = f.enabled;
  return out;
}

TEST(DirectoryDefaultEnabledTest, CameraFoldersAreOnInAnyCaseAnywhereInTheName) {
  // "xDcImx" shows that the match is a plain substring search and needs no word boundary.
  for (std::string_view on : {"DCIM", "Camera", "my pictures", "Screen Camera Roll", "xDcImx"}) {
    EXPECT_TRUE(DirectoryDefaultEnabled(on)) << on;
  }
  for (std::string_view off : {"Screenshots", "Download", "WhatsApp", ""}) {
    EXPECT_FALSE(DirectoryDefaultEnabled(off)) << off;
  }
}

TEST(BucketReconcilerTest, AndroidBucketsReplaceTheStoredFoldersAndKeepTheirSwitches) {
  testing::IntakeFixture f("android");
  auto settings = std::make_shared<screens::SettingsViewModel>(
      [](std::string_view key) { return std::string(key); }, screens::SettingsValues{});
  // The settings screen is registered before the reconciliation, because the switches are pushed
  // only to a screen that exists at that moment.
  f.screens().Set(nullptr, settings);
  // "Gone" is enabled but absent from the host's list below, so its row has to go in spite of its
  // switch.
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "Gone", true));
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "WhatsApp", true));  // the user switched it on
  f.android().SetBuckets("WhatsApp|||DCIM|||Screenshots");
  auto allowed = f.reconciler().DetermineAllowedBuckets(kBackground, "android");
  ASSERT_TRUE(allowed);
  // WhatsApp is on through its stored switch although its name would default to off; DCIM is new
  // and on by its name; Screenshots is new and off.
  EXPECT_THAT(*allowed, UnorderedElementsAre("WhatsApp", "DCIM"));
  EXPECT_THAT(Folders(f.repo()),
              ElementsAre(Pair("DCIM", true), Pair("Screenshots", false), Pair("WhatsApp", true)));
  // The screen counts every source, the disabled Screenshots included.
  EXPECT_EQ(settings->Render().enabled_folders_size(), 3);
  // The names are joined from a sorted map, so DCIM comes first although the host listed WhatsApp
  // first.
  EXPECT_EQ(f.log().Find("determined allowed buckets")->Attr("buckets"), "DCIM,WhatsApp");
  EXPECT_EQ(f.log().Find("found local media buckets")->Attr("buckets"),
            "'WhatsApp|||DCIM|||Screenshots'");

  // A list the device cannot give keeps every folder; an empty one removes them all.
  f.android().SetBuckets(base::Error("no permission"));
  EXPECT_THAT(f.reconciler().DetermineAllowedBuckets(kBackground, "android").value(),
              UnorderedElementsAre("WhatsApp", "DCIM"));
  EXPECT_EQ(Folders(f.repo()).size(), 3);
  EXPECT_TRUE(f.log().Has(base::kLevelError, "failed to get local media buckets"));
  // An empty string is a successful answer meaning no buckets, so all three rows are stale; the
  // error above was no answer at all.
  f.android().SetBuckets(std::string());
  EXPECT_THAT(f.reconciler().DetermineAllowedBuckets(kBackground, "android").value(), IsEmpty());
  EXPECT_THAT(Folders(f.repo()), IsEmpty());
}

TEST(BucketReconcilerTest, IosAlbumsAreAddedEnabledAndGoneOnesStay) {
  testing::IntakeFixture f("iOS");
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "Old trip", true));
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "Private", false));
  // "Old trip" is no longer on the device and "Private" is known but off; only "New" needs a row,
  // and it is enabled without a look at its name.
  f.ios().SetAlbums(std::vector<std::string>{"Private", "New"});
  EXPECT_THAT(f.reconciler().DetermineAllowedBuckets(kBackground, "iOS").value(),
              UnorderedElementsAre("Old trip", "New"));
  EXPECT_EQ(Folders(f.repo()).size(), 3);

  // The desktop reconciles nothing.
  testing::IntakeFixture desktop("cli");
  // The row is enabled, yet the list stays empty: for "cli" the folders are neither read nor
  // changed.
  ASSERT_TRUE(desktop.repo().AddSyncDirectory(kBackground, "/photos", true));
  EXPECT_THAT(desktop.reconciler().DetermineAllowedBuckets(kBackground, "cli").value(), IsEmpty());
  EXPECT_EQ(Folders(desktop.repo()).size(), 1);
}

TEST(CollectionFilterTest, AndroidItemsAreTakenByTheirFirstBucket) {
  testing::IntakeFixture f("android");
  f.android().SetBuckets("A|||B|||C");
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "A", true));
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "B", true));
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "C", false));
  // A is on and decides alone; C is off but stays in the names, because the list is handed back
  // whole.
  auto taken = f.filter().EnabledLocalCollections(kBackground, {"A", "C"}).value();
  EXPECT_TRUE(taken.allowed);
  EXPECT_THAT(taken.names, ElementsAre("A", "C"));
  // C comes first and is off, so B being on does not help.
  auto skipped = f.filter().EnabledLocalCollections(kBackground, {"C", "B"}).value();
  EXPECT_FALSE(skipped.allowed);
  // Both forms return before the cached list is asked for, so they cannot add to the device reads
  // counted below.
  for (const std::vector<std::string>& none : {std::vector<std::string>{}, {""}}) {
    auto free = f.filter().EnabledLocalCollections(kBackground, none).value();
    EXPECT_TRUE(free.allowed);
    EXPECT_THAT(free.names, IsEmpty());
  }
  // The list was read from the device once.
  EXPECT_EQ(f.android().bucket_reads(), 1);
}

// On a phone an empty list is every source switched off, whether the reconciliation or,
// after its failure, the stored folders gave it; only the desktop has no buckets to
// restrict.
TEST(CollectionFilterTest, WithEveryBucketSwitchedOffAPhoneTakesOnlyMediaWithoutOne) {
  testing::IntakeFixture f("android");
  // With photo backup on, the media count of zero at the end is owed to the buckets and not to
  // this switch.
  f.SetSetting("backupCamera", "true");
  f.android().SetBuckets("Screenshots|||WhatsApp");
  // Neither name holds a default word, so both rows are created off; these rows also answer the
  // "stored" pass.
  ASSERT_THAT(f.buckets().Get().value(), IsEmpty());
  // Dropping the cache forces a new reconciliation, and the host's error makes it work from the
  // rows left by the first read.
  const auto stored = [&] {
    f.buckets().Invalidate();
    f.android().SetBuckets(base::Error("no permission"));
  };
  for (const auto& [name, before] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"reconciled", [] {}}, {"stored", stored}}) {
    before();
    EXPECT_FALSE(f.filter().EnabledLocalCollections(kBackground, {"WhatsApp"}).value().allowed)
        << name;
    // A skipped item is a success for the caller, so only the row count shows that nothing was
    // taken. The pass name in the path keeps the two items apart.
    ASSERT_TRUE(f.intake().AddLocalMediaItem(kBackground, "/w-" + name + ".jpg", "", 0, "WhatsApp"))
        << name;
    EXPECT_TRUE(f.filter().EnabledLocalCollections(kBackground, {""}).value().allowed) << name;
  }
  EXPECT_EQ(f.library().Count("SELECT COUNT(*) FROM media"), 0);

  testing::IntakeFixture desktop("cli");
  EXPECT_TRUE(desktop.filter().EnabledLocalCollections(kBackground, {"2019"}).value().allowed);
}

TEST(CollectionFilterTest, AnIosAlbumSeenFirstBecomesAnEnabledSource) {
  testing::IntakeFixture f("iOS");
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "Hidden", false));
  // Hidden has a row that is off and is dropped; Fresh has none and gets an enabled one. One
  // enabled album is enough to take the item.
  auto taken = f.filter().EnabledLocalCollections(kBackground, {"Hidden", "Fresh"}).value();
  EXPECT_TRUE(taken.allowed);
  EXPECT_THAT(taken.names, ElementsAre("Fresh"));
  EXPECT_THAT(Folders(f.repo()), ElementsAre(Pair("Fresh", true), Pair("Hidden", false)));
  EXPECT_FALSE(f.filter().EnabledLocalCollections(kBackground, {"Hidden"}).value().allowed);
}

TEST(AllowedBucketsTest, AFailedReconciliationNeitherAllowsEveryBucketNorIsKept) {
  testing::IntakeFixture f("android");
  f.android().SetBuckets("On|||Off");
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "On", true));
  ASSERT_TRUE(f.repo().AddSyncDirectory(kBackground, "Off", false));
  // Without its table the folder read fails in the reconciliation and again in the fallback, so
  // Get has nothing left to answer with.
  f.library().Exec("ALTER TABLE sync_folder RENAME TO sync_folder_away");
  EXPECT_FALSE(f.buckets().Get());
  // The intake of a disabled bucket's item fails instead of backing it up.
  f.SetSetting("backupCamera", "true");
  EXPECT_FALSE(f.intake().AddLocalMediaItem(kBackground, "/off.jpg", "", 0, "Off"));
  EXPECT_EQ(f.library().Count("SELECT COUNT(*) FROM media"), 0);

  f.library().Exec("ALTER TABLE sync_folder_away RENAME TO sync_folder");
  // No Invalidate comes before this read, so its success proves that the failure was not cached.
  EXPECT_THAT(f.buckets().Get().value(), ElementsAre("On"));
  ASSERT_TRUE(f.intake().AddLocalMediaItem(kBackground, "/off.jpg", "", 0, "Off"));
  EXPECT_EQ(f.library().Count("SELECT COUNT(*) FROM media"), 0);
  // Without this the cached list holding just "On" would answer and the new bucket would stay
  // unseen.
  f.buckets().Invalidate();
  f.android().SetBuckets("On|||Off|||New camera");
  EXPECT_THAT(f.buckets().Get().value(), UnorderedElementsAre("On", "New camera"));
}

}  // namespace
}  // namespace brendolax::intake
