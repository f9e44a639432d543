/*
 * Checks how the repository keeps persons, their faces and their merges consistent while changes
 * travel between this device and the service. Each test builds its own database through the
 * fixture, puts media and faces in directly, drives the repository's calls and reads the outcome
 * back through its queries or raw counts. Persons get a service id by hand where a test needs them
 * to count as pushed, since the list of changes to push depends on it. Time moves by explicit
 * advances of the fixture's clock, which lets the tests compare stamps exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/sqlite_vec/serialize.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// GoogleTest builds a new object of this class for each test, so rows and row ids never carry over
// from one test to another.
class RepoClustersTest : public ::testing::Test {
 protected:
  // States 0 and 1 both count as shown in these tests, while state 2 (trashed) or a hidden flag of
  // 1 keeps a medium out of the counts.
  int64_t AddMedium(int64_t state, int64_t hidden = 0) {
    return f_.library().Insert(Medium{.state = state, .hidden = hidden});
  }
  // Writes the row with plain SQL and with state, dirty and core at 0, so a flag found set later
  // was set by the repository call under test. A `cluster_id` of 0 stands for a face in no
  // cluster.
  void AddFace(int64_t id, int64_t media_id, int64_t cluster_id) {
    auto done = f_.db().ExecContext(
        ctx_,
        "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y,"
        " width, height, representation, cluster_id, state, dirty, core)"
        " VALUES (?,?,?,1,0.0,0.0,0.0,0.0,'',?,0,0,0)",
        id, media_id, sqlite_vec::SerializeFloat32(std::vector<float>(128, 0.5f)), cluster_id);
    // A failed assertion returns from this helper only; the test records the failure and goes on.
    ASSERT_TRUE(done) << done.error().Message();
  }
  // Keeps the order of the query, so callers can check the ranking as well as the numbers. The
  // default of -1 asks for no limit.
  std::vector<std::pair<std::string, int64_t>> Counts(int64_t limit = -1) {
    std::vector<std::pair<std::string, int64_t>> out;
    const std::vector<ClusterWithCount> rows = repo_.GetClustersWithCount(ctx_, limit).value();
    for (const ClusterWithCount& row : rows) out.emplace_back(row.cluster.name, row.count);
    return out;
  }
  std::vector<std::string> Names(const base::Result<std::vector<Cluster>>& clusters) {
    std::vector<std::string> names;
    for (const Cluster& c : clusters.value()) names.push_back(c.name);
    return names;
  }

  const base::Context ctx_;
  // Must stay declared before `repo_`: members are initialised in order of declaration, and the
  // reference is taken from this object.
  testing::RepoFixture f_;
  Repo& repo_ = f_.repo();
};

// Ada has three faces on two shown media, so her count is 2. Cy has a face on a shown medium but
// is hidden, and Dee's two faces lie on a trashed and a hidden medium, so neither is listed.
TEST_F(RepoClustersTest, CountsLeaveOutHiddenPersonsAndMediaNotShown) {
  const int64_t ada = repo_.InsertCluster(ctx_, "Ada").value().id;
  const int64_t bo = repo_.InsertCluster(ctx_, "Bo").value().id;
  const int64_t hidden = repo_.InsertCluster(ctx_, "Cy").value().id;
  const int64_t gone = repo_.InsertCluster(ctx_, "Dee").value().id;
  const int64_t shown = AddMedium(1), other = AddMedium(0);
  AddFace(1, shown, ada);
  AddFace(2, shown, ada);  // the same medium counts once
  AddFace(3, other, ada);
  AddFace(4, shown, bo);
  AddFace(5, shown, hidden);
  AddFace(6, AddMedium(2), gone);     // trashed
  AddFace(7, AddMedium(1, 1), gone);  // hidden medium
  ASSERT_TRUE(repo_.SetHideCluster(ctx_, hidden, true, true));

  EXPECT_THAT(Counts(), ElementsAre(std::pair<std::string, int64_t>{"Ada", 2},
                                    std::pair<std::string, int64_t>{"Bo", 1}));
  // Zero is a real limit that returns no rows, unlike a negative one.
  EXPECT_THAT(Counts(0), IsEmpty());
  EXPECT_THAT(Counts(1), ElementsAre(std::pair<std::string, int64_t>{"Ada", 2}));
  // The lower-case prefix finds "Bo", so the match ignores case.
  auto like = repo_.GetClustersWithCountWhereLike(ctx_, "b", 5).value();
  ASSERT_EQ(like.size(), 1u);
  EXPECT_EQ(like[0].cluster.name, "Bo");
  // In a LIKE pattern "_" stands for one character and "%" for any run of them. Taken as wildcards
  // they would return Ada and Bo; the empty results show that they are matched as plain text.
  EXPECT_THAT(repo_.GetClustersWithCountWhereLike(ctx_, "_", 5).value(), IsEmpty());
  EXPECT_THAT(repo_.GetClustersWithCountWhereLike(ctx_, "%", 5).value(), IsEmpty());
  // This list goes by state alone: hidden Cy and Dee, who has no shown media, are both in it.
  EXPECT_THAT(Names(repo_.GetAllClusters(ctx_)), UnorderedElementsAre("Ada", "Bo", "Cy", "Dee"));
  EXPECT_THAT(repo_.GetMediaForCluster(ctx_, gone).value(), IsEmpty());
  EXPECT_THAT(repo_.GetFacesForCluster(ctx_, gone).value(), IsEmpty());
  const std::vector<FaceEmbedding> faces = repo_.GetFacesForCluster(ctx_, ada).value();
  // Faces are not folded by medium: the two on the same medium both come back, which makes three
  // here against two media below.
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0].embedding, std::vector<float>(128, 0.5f));
  EXPECT_EQ(repo_.GetMediaForCluster(ctx_, ada).value().size(), 2u);
  EXPECT_TRUE(repo_.FindClusterById(ctx_, hidden).value()->hidden);
  EXPECT_EQ(repo_.FindClusterById(ctx_, 999).value(), std::nullopt);
}

TEST_F(RepoClustersTest, APushMarksCleanOnlyClustersUnchangedSinceItReadThem) {
  const int64_t ada = repo_.InsertCluster(ctx_, "Ada").value().id;
  const int64_t bo = repo_.InsertCluster(ctx_, "Bo").value().id;
  EXPECT_THAT(Names(repo_.GetNewClusters(ctx_)), UnorderedElementsAre("Ada", "Bo"));
  // A service id moves a cluster from the new ones to the pushed ones. It does not clear the dirty
  // flag set on insertion, so both clusters are still listed as having a change to push.
  ASSERT_TRUE(repo_.SetRemoteClusterInfo(ctx_, "501", ada));
  ASSERT_TRUE(repo_.SetRemoteClusterInfo(ctx_, "502", bo));
  EXPECT_THAT(Names(repo_.GetNewClusters(ctx_)), IsEmpty());

  const std::vector<Cluster> pushed = repo_.GetLocallyUpdatedClusters(ctx_).value();
  ASSERT_EQ(pushed.size(), 2u);
  // `pushed` still holds the name "Bo" while the row now says "Bob". Marking the row clean on its
  // id alone would lose the rename, as no later push would pick it up.
  ASSERT_TRUE(repo_.RenameCluster(ctx_, "Bob", bo, true));  // while the push is on its way
  ASSERT_TRUE(repo_.MarkClustersClean(ctx_, pushed));
  EXPECT_THAT(Names(repo_.GetLocallyUpdatedClusters(ctx_)), ElementsAre("Bob"));
  EXPECT_THAT(repo_.GetRemoteClusters(ctx_).value(), UnorderedElementsAre(501, 502));
  EXPECT_EQ(repo_.FindClusterByRemoteId(ctx_, "502").value()->name, "Bob");
  EXPECT_EQ(repo_.FindClusterByRemoteId(ctx_, "").value(), std::nullopt);
}

TEST_F(RepoClustersTest, PersonsFromTheServiceAreStoredClean) {
  ASSERT_TRUE(repo_.InsertClustersBulk(
      ctx_, std::vector<Cluster>{{.name = "Eve", .remote_id = "77"}, {.name = "Flo"}}));
  EXPECT_THAT(Names(repo_.GetAllClusters(ctx_)), UnorderedElementsAre("Eve", "Flo"));
  // Eve is the one who proves the rows clean: she has a service id and would be listed if dirty.
  // Flo has none, so she would not appear here either way.
  EXPECT_THAT(Names(repo_.GetLocallyUpdatedClusters(ctx_)), IsEmpty());
  EXPECT_EQ(repo_.CountFaceClusters(ctx_).value(), 2);
}

// Reads the column directly, so it shows the link a face holds even when the cluster it names has
// no row any more.
int64_t FaceCluster(const testing::RepoFixture& f, int64_t face) {
  return f.Count("SELECT cluster_id FROM face_embeddings WHERE id = " + std::to_string(face));
}

TEST_F(RepoClustersTest, EveryChangeOfAPersonStampsItsTime) {
  // The pull keeps a change made here against an older record of the service by this
  // time: a change without it loses to any record.
  const Cluster person{.name = "Ada", .remote_id = "70"};
  ASSERT_TRUE(repo_.InsertClustersBulk(ctx_, {&person, 1}));
  const int64_t id = repo_.FindClusterByRemoteId(ctx_, "70").value()->id;
  const int64_t other = repo_.InsertCluster(ctx_, "Bea").value().id;
  // A merge keeps the time of the person's own last change beside its own, for the merge
  // to give way to.
  const Cluster merged{.name = "Cy", .remote_id = "71"};
  ASSERT_TRUE(repo_.InsertClustersBulk(ctx_, {&merged, 1}));
  const Cluster before = repo_.FindClusterByRemoteId(ctx_, "71").value().value();
  // Without this step the merge time and the earlier update time could be equal, and the two
  // checks below could not tell them apart.
  f_.clock().Advance(base::milliseconds(1500));
  // The first id is the person that stays and the second the one merged into it, here Cy into Bea.
  ASSERT_TRUE(repo_.MergeClusters(ctx_, other, before.id));
  const Cluster after = repo_.FindClusterByRemoteId(ctx_, "71").value().value();
  EXPECT_EQ(after.merged_at, f_.clock().Now());
  EXPECT_EQ(after.updated_at, before.updated_at);
  // The cases run in this order on the same person. The reset comes last because it marks the
  // person deleted; the row can still be found by its service id afterwards. No face 7 exists, and
  // setting it as the picture succeeds all the same.
  const struct {
    const char* name;
    std::function<base::Result<>()> change;
  } cases[] = {
      {"rename", [&] { return repo_.RenameCluster(ctx_, "Ada L.", id, true); }},
      {"hide", [&] { return repo_.SetHideCluster(ctx_, id, true, true); }},
      {"picture", [&] { return repo_.SetFaceClusterThumbnail(ctx_, 7, id, true); }},
      {"reset of all clustering", [&] { return repo_.ResetFaceClusters(ctx_); }},
  };
  for (const auto& c : cases) {
    // Moves time on before each change, so the stamp of the case before cannot satisfy the check.
    f_.clock().Advance(base::milliseconds(1500));
    ASSERT_TRUE(c.change()) << c.name;
    EXPECT_EQ(repo_.FindClusterByRemoteId(ctx_, "70").value()->updated_at, f_.clock().Now())
        << c.name;
  }
}

TEST_F(RepoClustersTest, AFaceMovedByTheUserStampsItsSyncedMedium) {
  // The move is a change of the medium's record: stamped so that it beats an older change
  // of another device; a medium not on the service, or someone else's, is left alone.
  const int64_t synced = f_.library().Insert(Medium{.remote_id = "900", .state = 1});
  const int64_t local = AddMedium(1);
  const int64_t to = repo_.InsertCluster(ctx_, "Bea").value().id;
  AddFace(31, synced, 0);
  AddFace(32, local, 0);
  // Sets the time of the move apart from the time the media were inserted, so the stamp checked
  // below can come from the move only.
  f_.clock().Advance(base::minutes(5));
  ASSERT_TRUE(repo_.MoveFaceToActiveCluster(ctx_, 31, to));
  ASSERT_TRUE(repo_.MoveFaceToActiveCluster(ctx_, 32, to));

  const Medium moved = f_.library().Stored(synced);
  EXPECT_EQ(moved.updated_at, f_.clock().Now());
  EXPECT_EQ(moved.dirty, 1);
  EXPECT_EQ(f_.library().Stored(local).dirty, 0);
}

TEST_F(RepoClustersTest, MergeChainsEndInTheLastTargetAndExclusionsSurvive) {
  const int64_t a = repo_.InsertCluster(ctx_, "A").value().id;
  const int64_t b = repo_.InsertCluster(ctx_, "B").value().id;
  const int64_t c = repo_.InsertCluster(ctx_, "C").value().id;
  const int64_t medium = AddMedium(1);
  AddFace(1, medium, a);
  AddFace(2, medium, b);
  ASSERT_TRUE(repo_.ExcludeFaceFromCluster(ctx_, 9, a));
  // Repeating an exclusion succeeds and adds nothing: face 9 lists the cluster once further down.
  ASSERT_TRUE(repo_.ExcludeFaceFromCluster(ctx_, 9, a));
  // A alone gets a service id, which is why it is the only one with a change to push after the
  // merges, although B was merged too.
  ASSERT_TRUE(repo_.SetRemoteClusterInfo(ctx_, "11", a));

  ASSERT_TRUE(repo_.MergeClusters(ctx_, b, a));
  // The second merge takes both faces, the one B had from A and B's own, on to C. A's row is not
  // rewritten and still points to B, so the chain reads A to B to C.
  ASSERT_TRUE(repo_.MergeClustersMultiple(ctx_, std::vector<int64_t>{b}, c));
  EXPECT_EQ(FaceCluster(f_, 1), c);
  EXPECT_EQ(FaceCluster(f_, 2), c);
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM face_embeddings WHERE dirty = 1"), 2);
  EXPECT_EQ(repo_.FindClusterById(ctx_, a).value()->merged_with, b);
  EXPECT_EQ(repo_.FindClusterById(ctx_, b).value()->state, 2);
  EXPECT_THAT(Names(repo_.GetAllClusters(ctx_)), ElementsAre("C"));
  EXPECT_THAT(Names(repo_.GetLocallyUpdatedClusters(ctx_)), ElementsAre("A"));
  // Both faces lie on one medium, hence 1 and not 2.
  EXPECT_THAT(Counts(), ElementsAre(std::pair<std::string, int64_t>{"C", 1}));
  EXPECT_THAT(repo_.GetExcludedFaceClusters(ctx_, 9).value(), ElementsAre(a));
  EXPECT_THAT(repo_.GetExcludedFaceClusters(ctx_, 1).value(), IsEmpty());

  // The acknowledged merge removes the row and keeps the exclusion; the service's
  // deletion removes both.
  ASSERT_TRUE(repo_.RemoveClusters(ctx_, std::vector<int64_t>{a}));
  EXPECT_THAT(repo_.GetExcludedFaceClusters(ctx_, 9).value(), ElementsAre(a));
  // Face 9 is now excluded from A and C, and face 8 from C and B. Removing C takes its exclusions
  // along and leaves face 8 with B alone.
  ASSERT_TRUE(repo_.ExcludeFacesFromClusterBulk(ctx_, {{9, {c}}, {8, {c, b}}}));
  ASSERT_TRUE(repo_.RemoveCluster(ctx_, c));
  EXPECT_THAT(repo_.GetExcludedFaceClusters(ctx_, 8).value(), ElementsAre(b));
  // Removing the person leaves the faces' links as they were. They name a cluster without a row,
  // so the count finds nobody.
  EXPECT_EQ(FaceCluster(f_, 1), c);
  EXPECT_THAT(Counts(), IsEmpty());
}

TEST_F(RepoClustersTest, RemoteMergeDeletesTheSourceAndResetMarksEverythingDeleted) {
  const int64_t a = repo_.InsertCluster(ctx_, "A").value().id;
  const int64_t b = repo_.InsertCluster(ctx_, "B").value().id;
  AddFace(1, AddMedium(1), a);
  // A merge from the service deletes the source row at once, whereas a merge made here keeps it
  // until the push has reported it.
  ASSERT_TRUE(repo_.MergeClustersRemote(ctx_, b, a));
  EXPECT_EQ(repo_.FindClusterById(ctx_, a).value(), std::nullopt);
  EXPECT_EQ(FaceCluster(f_, 1), b);

  // With a service id, B's row has to outlast the reset in state 1, so that the push can pass the
  // deletion on. The faces are set back to cluster 0 and the exclusions are dropped.
  ASSERT_TRUE(repo_.SetRemoteClusterInfo(ctx_, "12", b));
  ASSERT_TRUE(repo_.ExcludeFaceFromCluster(ctx_, 1, b));
  ASSERT_TRUE(repo_.ResetFaceClusters(ctx_));
  EXPECT_THAT(Names(repo_.GetAllClusters(ctx_)), IsEmpty());
  EXPECT_EQ(repo_.CountFaceClusters(ctx_).value(), 1);
  EXPECT_EQ(FaceCluster(f_, 1), 0);
  EXPECT_THAT(repo_.GetAllFaceClusterExclusions(ctx_).value(), IsEmpty());
  auto pending = repo_.GetLocallyUpdatedClusters(ctx_).value();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].state, 1);
}

// The devices merged two persons into each other: the service keeps what it deleted, so
// the merge here gives way, and a merge here into the pulled merge's source follows it.
TEST_F(RepoClustersTest, AMergeHereCrossedByTheServicesGivesWay) {
  const int64_t a = repo_.InsertCluster(ctx_, "A").value().id;
  const int64_t b = repo_.InsertCluster(ctx_, "B").value().id;
  const int64_t w = repo_.InsertCluster(ctx_, "W").value().id;
  for (const int64_t id : {a, b, w}) {
    // The offset keeps service ids and row ids from being equal, so mixing them up would show.
    ASSERT_TRUE(repo_.SetRemoteClusterInfo(ctx_, std::to_string(id + 50), id));
  }
  AddFace(1, AddMedium(1), a);
  AddFace(2, AddMedium(1), b);
  ASSERT_TRUE(repo_.MergeClusters(ctx_, b, w));        // W into B, here
  ASSERT_TRUE(repo_.MergeClusters(ctx_, b, a));        // A into B, here
  // Face 1 went from A to B with the merge here and now returns to A together with B's face 2. B's
  // row is deleted, A's own merge is undone because its target is gone, and W, which pointed to B,
  // is turned to A.
  ASSERT_TRUE(repo_.MergeClustersRemote(ctx_, a, b));  // B into A, on the service
  const auto row = [&](int64_t id) { return repo_.FindClusterById(ctx_, id).value(); };
  EXPECT_EQ(row(b), std::nullopt);
  ASSERT_TRUE(row(a));
  EXPECT_EQ(std::tuple(row(a)->state, row(a)->merged_with),
            std::tuple(0, std::optional<int64_t>()));
  EXPECT_EQ(row(w)->merged_with, a);
  EXPECT_EQ(FaceCluster(f_, 1), a);
  EXPECT_EQ(FaceCluster(f_, 2), a);
  // A stands as it was before its merge and goes with the push as it stands (it may hold
  // a change of its own); so does W's merge.
  EXPECT_THAT(Names(repo_.GetLocallyUpdatedClusters(ctx_)), UnorderedElementsAre("A", "W"));
}

// A, B, C and D are 51 to 54 on the service. A goes into B there, B into C here, the other
// device merged E (55), never held here, into D, and D's deletion was sent.
TEST_F(RepoClustersTest, APersonMergedAwayStaysKnownAsThePersonItEndedIn) {
  std::vector<int64_t> ids;
  for (const char* name : {"A", "B", "C", "D"}) {
    ids.push_back(repo_.InsertCluster(ctx_, name).value().id);
    // The size is read after the new id was added, so A gets 51 and D gets 54.
    ASSERT_TRUE(repo_.SetRemoteClusterInfo(ctx_, std::to_string(50 + ids.size()), ids.back()));
  }
  const int64_t a = ids[0], b = ids[1], c = ids[2], d = ids[3];
  ASSERT_TRUE(repo_.MergeClustersRemote(ctx_, b, a));
  ASSERT_TRUE(repo_.MergeClusters(ctx_, c, b));
  // Gives 0 when nothing is found, which no row here has as its id.
  const auto person = [&](const char* remote_id) {
    const auto row = repo_.FindClusterOrSurvivorByRemoteId(ctx_, remote_id).value();
    return row ? row->id : 0;
  };
  EXPECT_EQ(person("51"), b);  // the merge here is not sent yet: B's row stands, merged
  // With B's row gone, 51 has to be followed over two merges, to 52 and on to 53, before it
  // reaches a row.
  ASSERT_TRUE(repo_.RemoveClusters(ctx_, std::vector<int64_t>{b}));  // and now it is
  ASSERT_TRUE(repo_.RememberServiceMerge(ctx_, "55", "54"));
  ASSERT_TRUE(repo_.RemoveClusters(ctx_, std::vector<int64_t>{d}));
  EXPECT_EQ(person("51"), c);
  EXPECT_EQ(person("52"), c);
  EXPECT_EQ(person("53"), c);
  // 55 leads to 54, but D was deleted and not merged, so the trail ends without a row. 56 was
  // never heard of.
  EXPECT_EQ(person("55"), 0);
  EXPECT_EQ(person("54"), 0);
  EXPECT_EQ(person("56"), 0);

  // Two merges into each other lead nowhere.
  ASSERT_TRUE(repo_.RememberServiceMerge(ctx_, "61", "62"));
  ASSERT_TRUE(repo_.RememberServiceMerge(ctx_, "62", "61"));
  // 61 leads to 62 and back to 61, with no row for either. The search has to notice the loop, or
  // it would never return.
  EXPECT_EQ(person("61"), 0);

  // A reset of the account forgets its persons and their merges.
  ASSERT_TRUE(repo_.ResetAccount(ctx_));
  // Puts a row for 53 back, so that a merge trail left over from before the reset would lead 51 to
  // it and fail the check.
  ASSERT_TRUE(
      repo_.InsertClustersBulk(ctx_, std::vector<Cluster>{{.name = "C", .remote_id = "53"}}));
  EXPECT_EQ(person("51"), 0);
}

TEST_F(RepoClustersTest, CorePointsPromoteOnlyFacesStillInTheirClusterAndNeverExcluded) {
  // The calls below use the row ids 1 for P and 2 for Q. Persons stored in bulk wait for their
  // core flags to be migrated, which the check on the next line relies on.
  ASSERT_TRUE(repo_.InsertClustersBulk(ctx_, std::vector<Cluster>{{.name = "P"}, {.name = "Q"}}));
  EXPECT_THAT(repo_.GetClustersPendingCorePointMigration(ctx_).value(), UnorderedElementsAre(1, 2));
  const int64_t medium = AddMedium(1);
  AddFace(1, medium, 1);
  AddFace(2, medium, 1);  // excluded from another cluster
  AddFace(3, medium, 2);  // now in another cluster
  ASSERT_TRUE(repo_.ExcludeFaceFromCluster(ctx_, 2, 5));
  // Each pair is a face and the cluster it was a core point of. Face 1 passes; face 2 is refused
  // although its exclusion is from cluster 5 and not from 1; face 3 is refused because it now lies
  // in cluster 2. The last argument names the clusters that are done, so only 2 stays pending.
  ASSERT_TRUE(repo_.MigrateFaceCorePoints(
      ctx_, std::vector<CorePointMigration>{{1, 1}, {2, 1}, {3, 1}}, std::vector<int64_t>{1}));
  // The promoted face is also marked dirty, so the new flag counts as a change of the face.
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM face_embeddings WHERE core = 1 AND dirty = 1"), 1);
  EXPECT_EQ(f_.Count("SELECT core FROM face_embeddings WHERE id = 1"), 1);
  EXPECT_THAT(repo_.GetClustersPendingCorePointMigration(ctx_).value(), ElementsAre(2));
}

}  // namespace
}  // namespace brendolax::db
