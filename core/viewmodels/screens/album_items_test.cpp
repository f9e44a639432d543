/*
 * Checks the sorting, the tile messages, the ref comparison and the route parameter splitting of
 * album entries. Two builders make entries with just the fields a test needs, and Names reduces a
 * sorted list to its display names. The main sort test runs its cases over copies of one mixed
 * list, so no case depends on the order an earlier one left.
 */
#include "core/viewmodels/screens/album_items.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The path is always "top" and then the name, which is why "top" turns up in the ref checked
// below.
AlbumItemData Folder(const std::string& name, int64_t count, int64_t max_id = 0,
                     const std::string& updated = "") {
  AlbumItemData entry{.stable_id = "f:" + name, .display_name = name};
  entry.folder = AlbumFolderData{.name = name,
                                 .path = {"top", name},
                                 .item_count = count,
                                 .max_collection_id = max_id,
                                 .max_updated_at = updated};
  return entry;
}

// Mind the argument order: the id comes before the count here, while Folder takes the count before
// its largest id.
AlbumItemData Collection(const std::string& name, int64_t id, int64_t count = 0,
                         const std::string& updated = "") {
  AlbumItemData entry{.stable_id = "c:" + name, .display_name = name};
  entry.collection =
      AlbumCollectionData{.id = id, .name = name, .item_count = count, .updated_at = updated};
  return entry;
}

std::vector<std::string> Names(const std::vector<AlbumItemData>& entries) {
  std::vector<std::string> names;
  for (const AlbumItemData& entry : entries) names.push_back(entry.display_name);
  return names;
}

TEST(SortAlbumItemDataTest, OrdersByEachSortThenByTheLowerCasedName) {
  // Creation keys: Alpha 9, beta 7, Ärger 3, ZEBRA 1, ähnlich 0. Counts: Alpha and beta 5, Ärger
  // and ZEBRA 2, ähnlich 0. Alpha and ZEBRA share the latest update, so that sort needs the
  // tie-break as well.
  const std::vector<AlbumItemData> entries = {
      Collection("beta", 7, 5, "2024-03-01T00:00:00Z"),
      Folder("Alpha", 5, 9, "2024-05-01T00:00:00Z"),
      Collection("Ärger", 3, 2, "2024-01-01T00:00:00Z"),
      Folder("ZEBRA", 2, 1, "2024-05-01T00:00:00Z"),
      AlbumItemData{.stable_id = "x", .display_name = "ähnlich"},  // neither kind: keys 0, ""
  };
  struct Case {
    ::AlbumSort sort;
    bool invert;
    std::vector<std::string> order;
  };
  // In UTF-8 "ä" starts with the byte 0xC3, above every ASCII letter, so both umlaut names follow
  // "zebra", and "h" before "r" settles their own order. Inverting turns ties round too: by count,
  // beta then comes before Alpha. The value 9 is outside the four sorts and must give the name
  // order.
  for (const Case& c : {
           // Lower-cased bytes: "alpha" < "beta" < "zebra" < "ähnlich" < "ärger".
           Case{ALBUM_SORT_NAME, false, {"Alpha", "beta", "ZEBRA", "ähnlich", "Ärger"}},
           Case{ALBUM_SORT_NAME, true, {"Ärger", "ähnlich", "ZEBRA", "beta", "Alpha"}},
           Case{static_cast<::AlbumSort>(9), false, {"Alpha", "beta", "ZEBRA", "ähnlich", "Ärger"}},
           // Larger keys first; equal counts 5 by name.
           Case{ALBUM_SORT_COUNT, false, {"Alpha", "beta", "ZEBRA", "Ärger", "ähnlich"}},
           Case{ALBUM_SORT_COUNT, true, {"ähnlich", "Ärger", "ZEBRA", "beta", "Alpha"}},
           Case{ALBUM_SORT_CREATION_DATE, false, {"Alpha", "beta", "Ärger", "ZEBRA", "ähnlich"}},
           Case{ALBUM_SORT_CREATION_DATE, true, {"ähnlich", "ZEBRA", "Ärger", "beta", "Alpha"}},
           Case{ALBUM_SORT_UPDATED, false, {"Alpha", "ZEBRA", "beta", "Ärger", "ähnlich"}},
       }) {
    std::vector<AlbumItemData> sorted = entries;
    SortAlbumItemData(sorted, c.sort, c.invert);
    EXPECT_THAT(Names(sorted), ElementsAreArray(c.order)) << c.sort << " " << c.invert;
  }
}

TEST(SortAlbumItemDataTest, EqualCountsOfAFolderAndACollectionGoByNameCapitalAFirst) {
  // Both counts are 4, so the names decide: "apple" is smaller than "banana".
  std::vector<AlbumItemData> entries = {Collection("banana", 1, 4), Folder("Apple", 4)};
  SortAlbumItemData(entries, ALBUM_SORT_COUNT, false);
  EXPECT_THAT(Names(entries), ElementsAre("Apple", "banana"));
}

TEST(ToAlbumItemTest, FoldersAndCollectionsOfferTheirActions) {
  AlbumItemData received = Collection("From Ann", 8);
  received.collection->is_received_share = true;
  received.collection->shared_by = "Ann";
  const AlbumItem folder = ToAlbumItem(Folder("Trips", 3), false);
  EXPECT_EQ(folder.ref().ShortDebugString(),
            R"(kind: ALBUM_ITEM_KIND_FOLDER path { segments: "top" segments: "Trips" })");
  EXPECT_THAT(folder.actions(), ElementsAre(ALBUM_ACTION_OPEN, ALBUM_ACTION_MOVE));
  EXPECT_EQ(folder.folder().item_count(), 3);

  const AlbumItem own = ToAlbumItem(Collection("Mine", 7), false);
  EXPECT_EQ(own.ref().ShortDebugString(), "kind: ALBUM_ITEM_KIND_COLLECTION collection_id: 7");
  EXPECT_THAT(
      own.actions(),
      ElementsAre(ALBUM_ACTION_OPEN, ALBUM_ACTION_OPEN_DETAILS, ALBUM_ACTION_SELECT,
                  ALBUM_ACTION_MOVE, ALBUM_ACTION_RENAME, ALBUM_ACTION_SHARE, ALBUM_ACTION_DELETE));
  // Compared with the user's own collection, the received one lacks rename and share but can still
  // be deleted.
  const AlbumItem share = ToAlbumItem(received, false);
  EXPECT_THAT(share.actions(),
              ElementsAre(ALBUM_ACTION_OPEN, ALBUM_ACTION_OPEN_DETAILS, ALBUM_ACTION_SELECT,
                          ALBUM_ACTION_MOVE, ALBUM_ACTION_DELETE));
  EXPECT_TRUE(share.collection().is_received_share());
  EXPECT_EQ(share.collection().shared_by(), "Ann");

  // With neither a folder nor a collection, only the two texts are set: the debug string would
  // show a ref or an action if one had been added.
  const AlbumItem bare = ToAlbumItem(AlbumItemData{.stable_id = "s", .display_name = "d"}, false);
  EXPECT_EQ(bare.ShortDebugString(), R"(stable_id: "s" display_name: "d")");
}

TEST(ToAlbumItemTest, HiddenCoversAreBlurredOnlyWhileBlurringIsOn) {
  AlbumItemData entry = Collection("c", 1);
  entry.collection->cover_media_ids = {10, 11};
  // The byte 0xFF never occurs in valid UTF-8. It is dropped from the second URL, while the URL
  // itself stays in the list beside its id and flag.
  entry.collection->cover_urls = {"/u/10", "/u/11\xff"};
  entry.collection->cover_media_hidden = {false, true};
  EXPECT_THAT(ToAlbumItem(entry, true).collection().cover_media_blur(), ElementsAre(false, true));
  const AlbumItem shown = ToAlbumItem(entry, false);
  // Without blurring, the flags are still written, one per cover, all false.
  EXPECT_THAT(shown.collection().cover_media_blur(), ElementsAre(false, false));
  EXPECT_THAT(shown.collection().cover_urls(), ElementsAre("/u/10", "/u/11"));
  // The second cover is marked hidden in the entry and is found all the same.
  EXPECT_TRUE(AlbumItemsContainCoverId({shown}, 11));
  EXPECT_FALSE(AlbumItemsContainCoverId({shown}, 12));
}

TEST(AlbumItemRefsEqualTest, ComparesByKind) {
  AlbumItemRef folder_ab;
  folder_ab.set_kind(ALBUM_ITEM_KIND_FOLDER);
  folder_ab.mutable_path()->add_segments("A");
  folder_ab.mutable_path()->add_segments("B");
  AlbumItemRef folder_a = folder_ab;
  // Leaves only "A", a prefix of the other path, so the comparison has to notice the differing
  // lengths.
  folder_a.mutable_path()->mutable_segments()->RemoveLast();
  AlbumItemRef collection;
  collection.set_kind(ALBUM_ITEM_KIND_COLLECTION);
  collection.set_collection_id(4);
  AlbumItemRef other_id = collection;
  other_id.set_collection_id(5);
  // A path on a collection ref must not matter, as collections compare by id alone.
  AlbumItemRef same_id_other_path = collection;
  *same_id_other_path.mutable_path() = folder_ab.path();
  AlbumItemRef unspecified;

  EXPECT_TRUE(AlbumItemRefsEqual(nullptr, nullptr));
  EXPECT_FALSE(AlbumItemRefsEqual(&collection, nullptr));
  EXPECT_TRUE(AlbumItemRefsEqual(&folder_ab, &folder_ab));
  EXPECT_FALSE(AlbumItemRefsEqual(&folder_ab, &folder_a));
  EXPECT_TRUE(AlbumItemRefsEqual(&collection, &same_id_other_path));
  EXPECT_FALSE(AlbumItemRefsEqual(&collection, &other_id));
  // Even the same object is unequal to itself without a known kind, so an equality shortcut by
  // address would break this rule.
  EXPECT_FALSE(AlbumItemRefsEqual(&unspecified, &unspecified));
}

TEST(AlbumPathFromRouteParamTest, SplitsAtEveryThreeBars) {
  EXPECT_THAT(AlbumPathFromRouteParam(""), ElementsAre());
  EXPECT_THAT(AlbumPathFromRouteParam("Trips"), ElementsAre("Trips"));
  // The four bars after 2024 split into one separator and a leading bar of the next segment; the
  // single bar at the end is too short to separate.
  EXPECT_THAT(AlbumPathFromRouteParam("Trips|||2024||||Rome|"),
              ElementsAre("Trips", "2024", "|Rome|"));
  // A lone separator divides two empty segments, whereas the empty parameter above gives no
  // segment at all.
  EXPECT_THAT(AlbumPathFromRouteParam("|||"), ElementsAre("", ""));
}

}  // namespace
}  // namespace brendolax::screens
