/*
 * Runs the folder operations on the fixture's repository and checks the stored names, the listings
 * and the number of calls that reached the observer hub. Each test gets a fresh fixture and fills
 * it with collections by name, so the folders come from those names alone. List and Names reduce
 * the results to strings, which lets one expectation compare a whole outcome, order included.
 */
#include "core/sharing/folder_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/sharing/testing/sharing_fixture.h"

namespace brendolax::sharing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class FolderTreeTest : public ::testing::Test {
 protected:
  // "F name path count" for folders, "C title id count" for collections, in
  // order.
  std::vector<std::string> List(const std::string &path) {
    std::vector<std::string> out;
    const FolderTreeItemList items = *tree_.GetCollectionsAtPath(ctx_, path);
    for (const FolderTreeItem &item : items) {
      out.push_back(item.is_folder
                        ? "F " + item.folder_name + " " + item.folder_path + " " +
                              std::to_string(item.item_count)
                        : "C " + item.display_name + " " + std::to_string(item.collection_id) +
                              " " + std::to_string(item.item_count));
    }
    return out;
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const auto rows = *f_.repo().GetCollections(ctx_);
    for (const auto &row : rows) names.push_back(row.collection.name);
    // Sorted, so that the expectations do not depend on the order in which the repository lists
    // the rows.
    std::ranges::sort(names);
    return names;
  }

  const base::Context ctx_;
  testing::SharingFixture f_;
  // Members are built in the order of their declaration, and each of these takes parts of the ones
  // above: the fixture has to come first, then the collections, then the tree.
  Collections collections_{f_.repo_ptr(), f_.hub(), f_.logger()};
  FolderTree tree_{f_.repo_ptr(), collections_, f_.hub(), f_.logger()};
};

TEST_F(FolderTreeTest, ListsFoldersFirstThenCollectionsHighestIdFirst) {
  const int64_t rome = f_.Own("Trips|||Rome");
  f_.Own("Trips|||Italy|||");
  const int64_t solo = f_.Own("Solo");
  const int64_t odd = f_.Own("|||Odd");
  // Two separators in a row leave an empty segment, which the tree skips, so Gap lands in Trips
  // beside Rome.
  const int64_t gap = f_.Own("Trips||||||Gap");
  f_.Member(rome, f_.Medium());
  f_.Member(gap, f_.Medium());

  // The 2 is one medium in Rome plus one in Gap; the placeholder for Italy adds nothing.
  EXPECT_THAT(List(""), ElementsAre("F Trips Trips 2", "C Odd " + std::to_string(odd) + " 0",
                                    "C Solo " + std::to_string(solo) + " 0"));
  EXPECT_THAT(List("Trips"),
              ElementsAre("F Italy Trips|||Italy 0", "C Gap " + std::to_string(gap) + " 1",
                          "C Rome " + std::to_string(rome) + " 1"));
  // A path ending in the separator reaches the same folder; its sub-folders'
  // paths then hold the empty segment.
  EXPECT_THAT(List("Trips|||"),
              ElementsAre("F Italy Trips||||||Italy 0", ::testing::_, ::testing::_));
  EXPECT_THAT(List("Nowhere"), IsEmpty());
}

TEST_F(FolderTreeTest, AFolderOfOnlyAPlaceholderIsEmpty) {
  f_.Own("Empty|||");
  // Copied and not bound by reference, because the list belongs to a temporary that is gone after
  // this statement.
  const FolderTreeItem item = tree_.GetCollectionsAtPath(ctx_, "")->at(0);
  EXPECT_TRUE(item.is_folder);
  EXPECT_EQ(item.item_count, 0);
  EXPECT_THAT(item.cover_media_ids, IsEmpty());
  // No row lies in the folder, so both maxima keep their starting values.
  EXPECT_EQ(item.max_collection_id, 0);
  EXPECT_EQ(item.max_updated_at, "");
}

TEST_F(FolderTreeTest, FolderCoversTakeOnePerCollectionAndSubFoldersOnlyFillUp) {
  std::vector<int64_t> covers;
  int64_t newest = 0;
  for (const char *name : {"Top|||A", "Top|||B", "Top|||Sub|||C", "Top|||Sub|||D"}) {
    const int64_t c = f_.Own(name);
    const int64_t first = f_.Medium(), second = f_.Medium();
    f_.Member(c, first);
    f_.Member(c, second);
    ASSERT_TRUE(collections_.SetCollectionCover(ctx_, c, first));
    covers.push_back(first);
    newest = c;
  }
  const FolderTreeItem top = tree_.GetCollectionsAtPath(ctx_, "")->at(0);
  // B and A directly in Top (highest id first), then one for the sub-folder:
  // D's.
  EXPECT_THAT(top.cover_media_ids, ElementsAre(covers[1], covers[0], covers[3]));
  // Four collections with two media each, the sub-folder's two collections included.
  EXPECT_EQ(top.item_count, 8);
  EXPECT_EQ(top.max_collection_id, newest);
}

TEST_F(FolderTreeTest, CreateFolderStoresAPlaceholder) {
  EXPECT_EQ(tree_.CreateFolder(ctx_, "Trips", "Italy")->full_name, "Trips|||Italy|||");
  EXPECT_EQ(tree_.CreateFolder(ctx_, "", "Trips")->full_name, "Trips|||");
}

TEST_F(FolderTreeTest, RenameRewritesTheSubtreeOnlyAndTellsEachCollection) {
  for (const char *name :
       {"Trips|||", "Trips|||Rome", "Trips|||Italy|||", "Trips", "TripsOld|||Paris"}) {
    f_.Own(name);
  }
  f_.Received("Trips|||Theirs", 1);
  // Drops the calls recorded so far, so that the count below belongs to the rename alone.
  f_.calls().Take();
  ASSERT_TRUE(tree_.RenameFolder(ctx_, "Trips", "Travel"));
  // The separator's bar sorts after the capital letters, which puts TripsOld before the received
  // share.
  EXPECT_THAT(Names(), ElementsAre("Travel", "Travel|||", "Travel|||Italy|||", "Travel|||Rome",
                                   "TripsOld|||Paris", "Trips|||Theirs"));
  EXPECT_EQ(f_.calls().Take().size(),
            5);  // the received share is told, though unchanged
  EXPECT_FALSE(tree_.RenameFolder(ctx_, "", "Travel"));
}

TEST_F(FolderTreeTest, MoveFolderRewritesAndRefusesToNestInItself) {
  f_.Own("Trips|||Italy|||Rome");
  ASSERT_TRUE(tree_.MoveFolder(ctx_, "Trips|||Italy", "Europe|||Italy"));
  EXPECT_THAT(Names(), ElementsAre("Europe|||Italy|||Rome"));
  f_.calls().Take();
  // In turn a folder into itself, onto its own path, from the top level and to the top level. Each
  // call reports success and must change nothing.
  for (auto [from, to] :
       {std::pair{"Europe", "Europe|||Old"}, {"Europe", "Europe"}, {"", "X"}, {"Europe", ""}}) {
    ASSERT_TRUE(tree_.MoveFolder(ctx_, from, to));
  }
  EXPECT_THAT(Names(), ElementsAre("Europe|||Italy|||Rome"));
  EXPECT_THAT(f_.calls().Take(), IsEmpty());
}

TEST_F(FolderTreeTest, DeleteFolderDeletesEveryCollectionBelowAndKeepsTheMedia) {
  const int64_t rome = f_.Own("Trips|||Rome");
  f_.Own("Trips|||");
  f_.Own("Trips|||Italy|||");
  const int64_t synced = f_.Synced("Trips|||Italy|||Milan", "55");
  f_.Own("TripsOld|||Paris");
  const int64_t medium = f_.Medium();
  f_.Member(rome, medium);
  ASSERT_TRUE(tree_.DeleteFolder(ctx_, "Trips"));
  EXPECT_THAT(Names(), ElementsAre("TripsOld|||Paris"));
  // The synced collection remains as a row in state 1, although Names no longer lists it.
  EXPECT_EQ(f_.Row(synced).state, 1);
  EXPECT_TRUE(f_.repo().FindMediaById(ctx_, medium).has_value());
  // One call each for Rome, Milan and the two placeholders.
  EXPECT_EQ(f_.calls().Take().size(), 4);
}

TEST_F(FolderTreeTest, MoveCollectionKeepsTheTitle) {
  const int64_t c = f_.Own("Trips|||Rome");
  ASSERT_TRUE(tree_.MoveCollection(ctx_, c, ""));
  EXPECT_EQ(f_.Row(c).name, "Rome");
  // Starts from the bare title that the move before left behind.
  ASSERT_TRUE(tree_.MoveCollection(ctx_, c, "Europe|||Italy"));
  EXPECT_EQ(f_.Row(c).name, "Europe|||Italy|||Rome");
  EXPECT_EQ(tree_.MoveCollection(ctx_, 999, "X").error().Message(), "collection not found: 999");
}

}  // namespace
}  // namespace brendolax::sharing
