/*
 * Runs each person and face edit against a fixture library that holds two persons on one medium,
 * then checks what the edit left behind. The outcome is read back past PersonEdits: stored rows
 * through SQL counts, the listed persons through a new SearchCategories, and dropped samples
 * through the reasons the fixture recorded. Refused edits are checked for their message and mostly
 * also for having changed nothing. The fixture is logged in, so the login test brings a second
 * library that is not.
 */
#include "core/library/person_edits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/library/search_categories.h"
#include "core/library/testing/search_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

const base::Context kPersonCtx = base::Context::Background();

// Person 7 bears the default name "Unnamed" and person 9 a real one, which decides the target of a
// merge. Face 1 starts in person 7 and face 2 in person 9.
class PersonEditsTest : public ::testing::Test {
 protected:
  PersonEditsTest() {
    medium_ = s_.lib().Add({.state = 1});
    s_.AddPerson(7, "Unnamed");
    s_.AddFace(1, medium_, 7);
    s_.AddPerson(9, "Bob");
    s_.AddFace(2, medium_, 9);
  }

  // The tests expect 0 for a person still in place and 2 for one merged into another.
  int64_t State(int64_t person) {
    return s_.Count("SELECT state FROM clusters WHERE id = " + std::to_string(person));
  }
  // Reads 0 once the face belongs to no person.
  int64_t PersonOf(int64_t face) {
    return s_.Count("SELECT cluster_id FROM face_embeddings WHERE id = " + std::to_string(face));
  }
  int64_t Exclusions(int64_t face) {
    return s_.Count("SELECT COUNT(*) FROM face_cluster_exclusions WHERE face_id = " +
                    std::to_string(face));
  }
  // Builds the lists anew on each call, so the result shows the stored persons and not a cached
  // sample list. The empty face address function is enough because only the ids are compared.
  std::vector<int64_t> PersonSamples() {
    SearchCategories lists(s_.parts(), {});
    std::vector<int64_t> ids;
    const auto samples = lists.Samples(kPersonCtx, "person");
    for (const SearchSample &p : *samples) ids.push_back(p.id);
    return ids;
  }

  testing::SearchFixture s_;
  // Must stay below s_: members are initialised in the order they are declared, and this one takes
  // references from the fixture.
  PersonEdits edits_{s_.parts(), s_.faces(), s_.thumbnails(), s_.caches()};
  int64_t medium_ = 0;
};

TEST_F(PersonEditsTest, EditsNeedALoginAndChangeNothingWithout) {
  testing::LibraryFixture logged_out;
  // Only the library parts are logged out. The caches are those of s_, so a sample dropped in
  // spite of the failed login would show in its invalidations.
  PersonEdits edits(logged_out.parts(), s_.faces(), s_.thumbnails(), s_.caches());
  const base::Result<> results[] = {
      edits.RenamePerson(kPersonCtx, 9, "Eve"),
      edits.MergePersons(kPersonCtx, "7|||9"),
      edits.SetPersonHidden(kPersonCtx, 9, true),
  };
  auto faces = edits.GetFacesForMedium(kPersonCtx, medium_);
  ASSERT_FALSE(faces);
  EXPECT_EQ(faces.error().Message(), "not logged in: requires logged in account");
  for (const auto &r : results) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "not logged in: requires logged in account");
  }
  EXPECT_EQ(State(7), 0);
  EXPECT_THAT(s_.Invalidations(), IsEmpty());
}

TEST_F(PersonEditsTest, MergeRefusesAnyIdThatDoesNotReadBeforeChangingAnything) {
  // In order: no id at all, an empty piece after the separator, a leading space, a letter, and two
  // bars, which do not separate and so leave "7||9" as one unreadable piece.
  for (std::string_view ids : {"", "7|||", " 7|||9", "7|||x", "7||9"}) {
    auto merged = edits_.MergePersons(kPersonCtx, ids);
    ASSERT_FALSE(merged) << ids;
    EXPECT_THAT(merged.error().Message(), StartsWith("invalid source id ")) << ids;
  }
  EXPECT_EQ(State(7), 0);
  EXPECT_EQ(State(9), 0);
  EXPECT_THAT(s_.Invalidations(), IsEmpty());
}

TEST_F(PersonEditsTest, MergeGoesIntoTheFirstNamedPerson) {
  // Person 7 comes first but has the default name, so 9 becomes the target: face 1 moves to 9 and
  // person 7 ends in state 2.
  ASSERT_TRUE(edits_.MergePersons(kPersonCtx, "7|||9"));
  EXPECT_EQ(State(7), 2);
  EXPECT_EQ(State(9), 0);
  EXPECT_EQ(PersonOf(1), 9);
  EXPECT_THAT(PersonSamples(), ElementsAre(9));
  EXPECT_THAT(s_.Invalidations(), ElementsAre("persons merged"));
}

TEST_F(PersonEditsTest, MergeOfUnnamedPersonsGoesIntoTheFirst) {
  s_.AddPerson(11, "Unnamed");
  s_.AddFace(3, medium_, 11);
  // Neither person has a name of its own, so the first id, 7, is the target and takes over face 3.
  ASSERT_TRUE(edits_.MergePersons(kPersonCtx, "7|||11"));
  EXPECT_EQ(State(11), 2);
  EXPECT_EQ(PersonOf(3), 7);
}

TEST_F(PersonEditsTest, MergeLooksOnlyAtPersonsUpToTheTarget) {
  // The search for a target passes the unnamed 7 and fails at 404, before it reaches the named 9
  // and before anything is written.
  auto missing_first = edits_.MergePersons(kPersonCtx, "7|||404|||9");
  ASSERT_FALSE(missing_first);
  EXPECT_EQ(missing_first.error().Message(), "cluster with ID 404 not found");
  EXPECT_EQ(State(7), 0);

  // A single id is its own target. The merge succeeds and drops the samples, and the one reason
  // below also proves that the failed merge before it dropped none.
  ASSERT_TRUE(edits_.MergePersons(kPersonCtx, "9"));
  EXPECT_THAT(s_.Invalidations(), ElementsAre("persons merged"));
}

TEST_F(PersonEditsTest, RenameKeepsTheTextAsTyped) {
  ASSERT_TRUE(edits_.RenamePerson(kPersonCtx, 9, "  Eve "));
  EXPECT_EQ(s_.faces().GetFacesForMedium(kPersonCtx, medium_)->size(), 2u);
  // Compares the exact text, so a name stored without its spaces would count 0.
  EXPECT_EQ(s_.Count("SELECT COUNT(*) FROM clusters WHERE name = '  Eve '"), 1);
  EXPECT_THAT(s_.Invalidations(), ElementsAre("person renamed"));
}

TEST_F(PersonEditsTest, HiddenPersonsLeaveTheSamplesAndComeBack) {
  ASSERT_TRUE(edits_.SetPersonHidden(kPersonCtx, 9, true));
  EXPECT_THAT(PersonSamples(), ElementsAre(7));
  ASSERT_TRUE(edits_.SetPersonHidden(kPersonCtx, 9, false));
  EXPECT_THAT(PersonSamples(), UnorderedElementsAre(7, 9));
  // Hiding and showing again each drop the samples once, with the same reason.
  EXPECT_THAT(s_.Invalidations(), ElementsAre("person hidden changed", "person hidden changed"));
}

TEST_F(PersonEditsTest, ThumbnailOfFaceZeroIsRefused) {
  auto refused = edits_.SetFaceThumbnail(kPersonCtx, 7, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "could not set face thumbnail for person 7: faceId cannot be 0");
  EXPECT_EQ(s_.Count("SELECT COUNT(*) FROM clusters WHERE thumbnail_id IS "
                     "NOT NULL"),
            0);
  // Face 2 belongs to person 9, yet it is accepted as the picture of person 7: the edit does not
  // ask for a face of that person.
  ASSERT_TRUE(edits_.SetFaceThumbnail(kPersonCtx, 7, 2));
  EXPECT_EQ(s_.Count("SELECT thumbnail_id FROM clusters WHERE id = 7"), 2);
  // One reason for two calls: the refused one left the samples alone.
  EXPECT_THAT(s_.Invalidations(), ElementsAre("person thumbnail changed"));
}

TEST_F(PersonEditsTest, FacesMoveAndLeavePersonsWithoutDroppingTheSamples) {
  // Person 0 only detaches the face, so no exclusion is stored for it.
  auto moved = edits_.MoveFaceToPerson(kPersonCtx, 1, 0);
  ASSERT_TRUE(moved) << moved.error().Message();
  EXPECT_EQ(PersonOf(1), 0);
  EXPECT_EQ(Exclusions(1), 0);
  // The second round finds the face already out of person 9. It still succeeds, and the exclusion
  // count stays 1 instead of growing to 2.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(edits_.RemoveFaceFromPerson(kPersonCtx, 2, 9));
  EXPECT_EQ(PersonOf(2), 0);
  EXPECT_EQ(Exclusions(2), 1);
  EXPECT_THAT(s_.Invalidations(), IsEmpty());
}

TEST_F(PersonEditsTest, FacesOfAMediumCarryTheirPersons) {
  // Detaches one face first, so the list has to show both a face without a person and one with its
  // id and name.
  ASSERT_TRUE(edits_.MoveFaceToPerson(kPersonCtx, 1, 0));
  auto faces = edits_.GetFacesForMedium(kPersonCtx, medium_);
  ASSERT_TRUE(faces);
  EXPECT_THAT(*faces, UnorderedElementsAre(Face{1, std::nullopt, std::nullopt}, Face{2, 9, "Bob"}));
  // An unknown medium gives an empty list, not an error.
  EXPECT_THAT(*edits_.GetFacesForMedium(kPersonCtx, 404), IsEmpty());
}

TEST_F(PersonEditsTest, FaceThumbnailsComeFromTheChosenRepresentation) {
  EXPECT_EQ(*edits_.GetFaceThumbnail(kPersonCtx, 1, true), "/faces/1.jpg");
  EXPECT_EQ(*edits_.GetFaceThumbnail(kPersonCtx, 2, false), "/faces/2.jpg");
  // The small form asks the provider for "250h", the other for "1920le".
  EXPECT_THAT(s_.thumbnails().FaceRequests(), ElementsAre(Pair(1, "250h"), Pair(2, "1920le")));
  // Makes the provider fail, to show that its message is kept behind a prefix naming the face.
  s_.thumbnails().FailFaces("face with id 5 not found");
  auto failed = edits_.GetFaceThumbnail(kPersonCtx, 5, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "could not get thumbnail for face 5: face with id 5 not found");
}

}  // namespace
}  // namespace brendolax::library
