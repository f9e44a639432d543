/*
 * Checks how single media pulled from the service are inserted and written over local rows, and
 * how missing sizes are filled in. Most tests build a metadata record with Record, encode it into
 * a RemoteMedium with Remote, pass that to the repository and compare the row read back from the
 * library. Size, capture time and sort key are followed from the record to the columns, and
 * updates are held against what an insert of the same medium stores. The merge of labels and faces
 * is tested both alone and through SetRemoteMediaInfo. The last test goes through Migrate instead,
 * to see the size backfill run at a library's start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/api/metadata_codec.h"
#include "core/crypto/bytes.h"
#include "core/db/repo/metadata_merge.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"
#include "core/utils/number/sort_order.h"
#include "sync/metadata.pb.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Optional;

// Each byte has its continuation bit set, so the first protobuf varint never ends and decoding
// must fail.
const Bytes kUndecodable = {0xff, 0xff, 0xff};

// Faces get only their id. Tests give the local and the incoming record different sizes, to tell
// afterwards whose was stored.
api::MediaMetaData Record(uint32_t file_size, std::vector<int64_t> labels = {},
                          std::vector<int64_t> faces = {}) {
  api::MediaMetaData record;
  record.name = "a.jpg";
  record.file_size = file_size;
  for (int64_t label : labels) record.search_labels.push_back(api::ID(label));
  for (int64_t face : faces) record.face_embeddings.push_back(api::FaceEmbedding{.id = face});
  return record;
}

Bytes Encoded(const api::MediaMetaData& record) { return *EncodeMetaData(record); }

// The XXH3 has its top bit set, so that its way into a signed column is tested too. recorded_size
// is left out, which makes the store decode meta_data for the size.
RemoteMedium Remote(std::string remote_id, Bytes meta_data) {
  return RemoteMedium{.remote_id = std::move(remote_id),
                      .file_name = "a.jpg",
                      .ts = base::Time::FromUnix(1'600'000'000),
                      .sha1 = Bytes(20, 3),
                      .xxh3 = 0x9000000000000000,
                      .state = kUploadStateUploaded,
                      .key = Bytes(32, 1),
                      .meta_data = std::move(meta_data),
                      .updated_at = base::Time::FromUnix(1'700'000'000),
                      .version = 3,
                      .liked = true};
}

// Keeps the record's order, which the merge tests check.
std::vector<int64_t> Labels(const api::MediaMetaData& record) {
  std::vector<int64_t> ids;
  for (const api::ID& id : record.search_labels) ids.push_back(id.Value());
  return ids;
}

class RepoRemoteMediaTest : public ::testing::Test {
 protected:
  // Both dereferences take success for granted, so this is only for rows known to hold metadata
  // that decodes.
  api::MediaMetaData StoredRecord(int64_t id) { return **f_.library().Stored(id).GetMetaData(); }

  const base::Context ctx_;
  testing::RepoFixture f_;
  // Declared after f_, which it refers into: members are initialised in order of declaration.
  Repo& repo_ = f_.repo();
};

TEST_F(RepoRemoteMediaTest, InsertedMediaTakeTheirSizeFromTheMetadata) {
  struct Case {
    std::string name;
    Bytes meta_data;
    std::optional<int64_t> size;
  };
  // A recorded size of 0 is stored as 0, while metadata that does not decode leaves the size null
  // and does not stop the insert.
  const std::vector<Case> cases = {{"size", Encoded(Record(4096)), 4096},
                                   {"size 0", Encoded(Record(0)), 0},
                                   {"does not decode", kUndecodable, std::nullopt}};
  int n = 0;
  for (const Case& c : cases) {
    // Counting up gives each case its own service id; a repeated one would be a constraint error.
    auto row = repo_.InsertRemoteMedia(ctx_, Remote(std::to_string(++n), c.meta_data));
    ASSERT_TRUE(row) << c.name << ": " << row.error().Message();
    const Medium stored = f_.library().Stored(row->id);
    EXPECT_EQ(stored.local_size, c.size) << c.name;
    // The returned row is checked beside the stored one, since callers work with it without
    // reading again.
    EXPECT_EQ(row->local_size, c.size) << c.name;
    EXPECT_EQ(stored.sort_order,
              utils::CalculateOrder(base::Time::FromUnix(1'600'000'000), row->id));
    EXPECT_EQ(row->sort_order, stored.sort_order);
    // The unsigned value is above INT64_MAX, so the column holds the negative number with the same
    // bits, -8070450532247928832.
    EXPECT_EQ(stored.xxh3, int64_t(0x9000000000000000));
    EXPECT_EQ(stored.liked, 1);
    // A pulled row holds nothing the service lacks, so it must not be marked for a push.
    EXPECT_EQ(stored.dirty, 0);
  }
}

TEST_F(RepoRemoteMediaTest, EveryCaptureTimeTheCodecDecodesIsStoredAndReadBackUnchanged) {
  // Raw time fields as a peer may write them: any seconds, any 32-bit offset.
  std::vector<std::pair<uint64_t, int32_t>> times = {{0, 0},
                                                     {1, -1},
                                                     {9'223'372'036, 50'400},
                                                     {UINT64_MAX, INT32_MIN},
                                                     {3'831'530'400, 3'601},
                                                     {3'831'530'400, 25 * 3600},
                                                     {3'831'530'400, -18 * 3600},
                                                     {3'831'530'400, INT32_MAX}};
  // The seed must not be zero: shifts and XORs of zero give zero, and every round would repeat it.
  uint64_t state = 0x2545F4914F6CDD1D;
  for (int i = 0; i < 200; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;  // a fixed sequence
    // Odd rounds take any 64-bit value; even ones stay below 9.3 billion seconds, so that moderate
    // times come up as well.
    const uint64_t seconds = i % 2 ? state : state % 9'300'000'000;
    // Every third round keeps the offset within 18 hours of UTC, the others take any 32 bits. The
    // subtraction is unsigned and wraps for small remainders, and the cast brings it back:
    // remainder 0 gives -64800, remainder 129599 gives 64799.
    const auto offset = static_cast<int32_t>(i % 3 ? state >> 32 : state % 129'600 - 64'800);
    times.emplace_back(seconds, offset);
  }
  int n = 0;
  for (const auto& [seconds, offset] : times) {
    SCOPED_TRACE(::testing::Message() << seconds << " " << offset);
    ::protobuf::MediaMetaData message;
    // The message is filled in directly rather than through EncodeMetaData, so the raw seconds and
    // offset reach the decoder as they are.
    message.set_filename("a.jpg");
    message.mutable_timeinfo()->set_secondssinceepochutc(seconds);
    message.mutable_timeinfo()->set_secondsutcoffset(offset);
    const std::string wire = message.SerializeAsString();
    auto record = api::Codec().Decode(crypto::ToBytes(wire));
    ASSERT_TRUE(record);
    RemoteMedium medium = Remote(std::to_string(++n), Bytes(wire.begin(), wire.end()));
    // Replaces the fixed time of Remote with the decoded one, which is then the value to be read
    // back.
    medium.ts = record->timestamp;
    auto row = repo_.InsertRemoteMedia(ctx_, medium);
    ASSERT_TRUE(row) << row.error().Message();
    const Medium stored = f_.library().Stored(row->id);
    ASSERT_TRUE(stored.ts);
    EXPECT_EQ(*stored.ts, record->timestamp);
    EXPECT_EQ(stored.ts->OffsetSeconds(), record->timestamp.OffsetSeconds());
    // The sort key must come from the same time as the ts column, together with the id of the new
    // row.
    EXPECT_EQ(stored.sort_order, utils::CalculateOrder(record->timestamp, row->id));
  }
}

TEST_F(RepoRemoteMediaTest, TheInsertGivesTheRowAsStored) {
  struct Case {
    std::string name;
    // Changes one medium that is otherwise the same in all cases.
    std::function<void(RemoteMedium&)> change;
  };
  const std::vector<Case> cases = {
      {"every field", [](RemoteMedium&) {}},
      {"no hashes, key or flags",
       [](RemoteMedium& m) {
         // Covers fields that are empty rather than filled, where a returned row could differ from
         // the stored one in null against empty.
         m.sha1.clear(), m.xxh3.reset(), m.key.clear();
         m.liked = false, m.hidden = true, m.state = kUploadStateTrashed;
       }},
      {"no capture time", [](RemoteMedium& m) { m.ts = base::Time(); }},
      {"an odd offset and a fraction",
       [](RemoteMedium& m) { m.ts = base::Time::FromUnix(1'600'000'000, 123'456'789, 3601); }},
      {"a time before the sort key's range",
       [](RemoteMedium& m) { m.ts = base::Time::FromUnix(-10'000'000'000); }},
      {"metadata that does not decode", [](RemoteMedium& m) { m.meta_data = kUndecodable; }},
  };
  int n = 0;
  for (const Case& c : cases) {
    RemoteMedium medium = Remote(std::to_string(++n), Encoded(Record(4096)));
    c.change(medium);
    auto row = repo_.InsertRemoteMedia(ctx_, medium);
    ASSERT_TRUE(row) << c.name << ": " << row.error().Message();
    Medium stored = f_.library().Stored(row->id);
    // Compares the rows column by column, so a value that the database stores in another form than
    // the insert returned shows up here.
    EXPECT_EQ(row->Columns(), stored.Columns()) << c.name;
    // Checked first, because the offsets below are compared only when both rows have a time.
    EXPECT_EQ(row->ts.has_value(), stored.ts.has_value()) << c.name;
    if (row->ts && stored.ts) {
      EXPECT_EQ(row->ts->OffsetSeconds(), stored.ts->OffsetSeconds());
    }
  }
}

// A pulled update leaves the row as the insert of the same medium stores it, whichever
// columns changed: those of the indexes are written only when one of them differs.
TEST(RepoRemoteMediaUpdateTest, APulledUpdateStoresWhatAnInsertOfTheRecordWould) {
  const base::Context ctx;
  struct Case {
    std::string name;
    std::function<void(RemoteMedium&)> change;
  };
  const std::vector<Case> cases = {
      {"the record, its version and time only",
       [](RemoteMedium& m) {
         // Adds a label but keeps the size at 4096, so the size column has no reason to change.
         m.meta_data = Encoded(Record(4096, {5}));
         m.version = 4, m.updated_at = m.updated_at.Add(base::seconds(1));
       }},
      {"the name, hashes, key and like",
       [](RemoteMedium& m) {
         // Resetting the XXH3 checks that an update also clears a value the row had, not only that
         // it replaces one.
         m.file_name = "b.jpg", m.sha1 = Bytes(20, 4), m.xxh3.reset(), m.key = Bytes(32, 2);
         m.liked = false, m.format = 2;
       }},
      {"the capture time", [](RemoteMedium& m) { m.ts = m.ts->Add(base::hours(30)); }},
      {"no capture time", [](RemoteMedium& m) { m.ts = base::Time(); }},
      {"the service id", [](RemoteMedium& m) { m.remote_id = "99"; }},
      {"the type", [](RemoteMedium& m) { m.type = 1; }},
      {"the trash", [](RemoteMedium& m) { m.state = kUploadStateTrashed; }},
      {"hidden", [](RemoteMedium& m) { m.hidden = true; }},
      {"the recorded size", [](RemoteMedium& m) { m.meta_data = Encoded(Record(8192)); }},
      {"a size given with the record",
       [](RemoteMedium& m) {
         m.meta_data = Encoded(Record(8192));
         // Same record as in the case before, but with the size handed over; the row must come out
         // the same as when the store decodes it.
         m.recorded_size = 8192;
       }},
      {"everything",
       [](RemoteMedium& m) {
         m.meta_data = Encoded(Record(1, {7})), m.ts = m.ts->Add(base::hours(-5));
         m.remote_id = "98", m.type = 1, m.state = kUploadStateTrashed, m.hidden = true;
         m.file_name = "c.jpg", m.version = 9, m.liked = false;
       }},
  };
  for (const Case& c : cases) {
    RemoteMedium pulled = Remote("1", Encoded(Record(4096)));
    c.change(pulled);
    testing::RepoFixture updated;
    // Every case starts from the same stored medium, so what differs afterwards is due to its
    // change alone.
    const int64_t id =
        updated.repo().InsertRemoteMedia(ctx, Remote("1", Encoded(Record(4096))))->id;
    ASSERT_TRUE(updated.repo().SetRemoteMediaInfo(ctx, pulled, id)) << c.name;
    testing::RepoFixture inserted;
    // Both libraries are new, so their first rows share an id. The comparison needs that, as the
    // id is a column itself and goes into the sort key.
    ASSERT_EQ(inserted.repo().InsertRemoteMedia(ctx, pulled)->id, id) << c.name;
    EXPECT_EQ(updated.library().Stored(id).Columns(), inserted.library().Stored(id).Columns())
        << c.name;
  }
}

TEST_F(RepoRemoteMediaTest, TheZeroTimeIsStoredAsNoCaptureTime) {
  RemoteMedium medium = Remote("5", Encoded(Record(1)));
  medium.ts = base::Time();  // a record without a time decodes to it
  auto row = repo_.InsertRemoteMedia(ctx_, medium);
  ASSERT_TRUE(row);
  // The time becomes null rather than a date, and with no time to sort by the sort key is 0.
  EXPECT_EQ(f_.library().Stored(row->id).ts, std::nullopt);
  EXPECT_EQ(f_.library().Stored(row->id).sort_order, 0);
  // The update takes its own path to these columns and has to treat the zero time as the insert
  // does.
  ASSERT_TRUE(repo_.SetRemoteMediaInfo(ctx_, medium, row->id));
  EXPECT_EQ(f_.library().Stored(row->id).ts, std::nullopt);
  EXPECT_EQ(f_.library().Stored(row->id).sort_order, 0);
}

TEST_F(RepoRemoteMediaTest, AKnownRemoteIdIsAConstraintErrorAndAddsNothing) {
  ASSERT_TRUE(repo_.InsertRemoteMedia(ctx_, Remote("77", Encoded(Record(1)))));
  auto again = repo_.InsertRemoteMedia(ctx_, Remote("77", Encoded(Record(1))));
  ASSERT_FALSE(again);
  EXPECT_TRUE(IsConstraintError(again.error()));
  // The failed insert leaves only the first row.
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM media"), 1);
}

TEST(MetadataMergeTest, LabelsAndFacesFoundHereAreKept) {
  struct Case {
    std::string name;
    std::vector<int64_t> local_labels, incoming_labels, want_labels;
    std::vector<int64_t> local_faces, incoming_faces, want_faces;
  };
  // The incoming entries come first in their own order, then the local ones they lack: local 5, 7
  // and incoming 7, 9 give 7, 9, 5. A label repeated locally is added once, so 5, 5 gives a single
  // 5.
  const std::vector<Case> cases = {
      {"labels", {5, 7}, {7, 9}, {7, 9, 5}, {}, {}, {}},
      {"repeated local labels", {5, 5}, {}, {5}, {}, {}, {}},
      {"faces", {}, {}, {}, {12, 13}, {12}, {12, 13}},
      {"nothing local", {}, {1}, {1}, {}, {2}, {2}},
  };
  for (const Case& c : cases) {
    api::MediaMetaData incoming = Record(1, c.incoming_labels, c.incoming_faces);
    // The second argument is changed in place; the local record is only read.
    KeepLocalLabelsAndFaces(Record(2, c.local_labels, c.local_faces), incoming);
    EXPECT_THAT(Labels(incoming), ElementsAreArray(c.want_labels)) << c.name;
    std::vector<int64_t> faces;
    for (const auto& face : incoming.face_embeddings) faces.push_back(face.id);
    EXPECT_THAT(faces, ElementsAreArray(c.want_faces)) << c.name;
    // Nothing but labels and faces crosses over: the size stays the incoming 1, not the local 2.
    EXPECT_EQ(incoming.file_size, 1u) << c.name;
  }
}

TEST_F(RepoRemoteMediaTest, TheServicesRecordKeepsLocalLabelsAndFaces) {
  api::MediaMetaData local = Record(10, {5, 7}, {12, 13});
  // Face 12 is on both sides with different models, which shows below whose version is stored.
  local.face_embeddings[0].model = 1;  // the local version of face 12
  local.description = "local text";
  const int64_t id = f_.library().Insert(
      Medium{.remote_id = "8", .meta_data = Encoded(local), .state = -5, .dirty = 1});

  api::MediaMetaData incoming = Record(2048, {7, 9}, {12});
  incoming.face_embeddings[0].model = 2;
  ASSERT_TRUE(repo_.SetRemoteMediaInfo(ctx_, Remote("8", Encoded(incoming)), id));

  const api::MediaMetaData stored = StoredRecord(id);
  // The service's 7 and 9 keep their places, and the local 5 is appended.
  EXPECT_THAT(Labels(stored), ElementsAre(7, 9, 5));
  ASSERT_EQ(stored.face_embeddings.size(), 2u);
  EXPECT_EQ(stored.face_embeddings[0].model, 2) << "a face on both sides is the service's";
  EXPECT_EQ(stored.face_embeddings[1].id, 13);
  // The local description is dropped, since the service's record has none and only labels and
  // faces are carried over.
  EXPECT_EQ(stored.description, std::nullopt);
  const Medium row = f_.library().Stored(id);
  // The size follows the service's record, 2048 instead of the local 10.
  EXPECT_EQ(row.local_size, 2048);
  EXPECT_EQ(row.state, kUploadStateUploaded);
  EXPECT_EQ(row.version, 3);
  EXPECT_EQ(row.dirty, 1) << "the service's record is not pushed back, the mark stays";
  // The local row had no capture time, so its sort key has to be worked out anew from the
  // service's time and the row's id.
  EXPECT_EQ(row.sort_order, utils::CalculateOrder(base::Time::FromUnix(1'600'000'000), id));
}

TEST_F(RepoRemoteMediaTest, ARowWithoutMetadataTakesTheIncomingBytesAsTheyAre) {
  // Null and empty metadata both mean that there is nothing to merge, so bytes that do not decode
  // are stored instead of failing the write.
  for (const std::optional<Bytes>& current : {std::optional<Bytes>(), std::optional(Bytes())}) {
    const int64_t id = f_.library().Insert(Medium{.local_size = 5, .meta_data = current});
    ASSERT_TRUE(repo_.SetRemoteMediaInfo(ctx_, Remote(std::to_string(id), kUndecodable), id));
    EXPECT_EQ(f_.library().Stored(id).meta_data, kUndecodable);
    // No size can be read from the incoming bytes, and the known 5 must not be lost to a null.
    EXPECT_EQ(f_.library().Stored(id).local_size, 5);
  }
}

TEST_F(RepoRemoteMediaTest, FailuresLeaveTheRowUntouched) {
  const Bytes local = Encoded(Record(10, {1}));
  const int64_t id = f_.library().Insert(Medium{.meta_data = local, .file_name = "x.jpg"});
  struct Case {
    std::string name;
    int64_t id;
    Bytes incoming;
    std::string message;
  };
  // Here the row does have metadata, so the incoming record must be decoded for the merge, and
  // bytes that do not decode are an error. Id 404 has no row to merge with.
  for (const Case& c : std::vector<Case>{
           {"undecodable incoming", id, kUndecodable, "error decoding remote metadata: "},
           {"no such row", 404, Encoded(Record(1)), "error getting local metadata: "}}) {
    auto set = repo_.SetRemoteMediaInfo(ctx_, Remote("1", c.incoming), c.id);
    ASSERT_FALSE(set) << c.name;
    EXPECT_THAT(set.error().Message(), HasSubstr(c.message)) << c.name;
  }
  // The missing row is reported even when the incoming metadata is empty, and callers can still
  // recognise ErrNoRows under the added message.
  EXPECT_TRUE(repo_.SetRemoteMediaInfo(ctx_, Remote("1", {}), 404).error().Is(ErrNoRows()));
  EXPECT_EQ(f_.library().Stored(id).meta_data, local);
  // The service's name, a.jpg, must not get in when the metadata could not be merged.
  EXPECT_EQ(f_.library().Stored(id).file_name, "x.jpg");

  // The reverse case: the incoming record is good, but the labels and faces of the local one
  // cannot be read, so the write is refused rather than dropping them.
  const int64_t broken = f_.library().Insert(Medium{.meta_data = kUndecodable});
  EXPECT_THAT(repo_.SetRemoteMediaInfo(ctx_, Remote("2", local), broken).error().Message(),
              HasSubstr("error decoding local metadata: "));
}

TEST_F(RepoRemoteMediaTest, BackfillFillsOnlyMissingSizesAndChangesNothingTheSecondTime) {
  const std::vector<int64_t> ids = f_.library().Insert({
      Medium{.local_size = std::nullopt, .meta_data = Encoded(Record(1234))},
      Medium{.local_size = 0, .meta_data = Encoded(Record(1234))},
      Medium{.local_size = std::nullopt, .meta_data = Encoded(Record(0))},
      Medium{.local_size = std::nullopt, .meta_data = kUndecodable},
      Medium{.local_size = std::nullopt},
  });
  // A stored 0 counts as known and is not replaced by 1234. A recorded 0 leaves the size null
  // here, although an insert stores it as 0.
  const std::vector<std::optional<int64_t>> want = {1234, 0, std::nullopt, std::nullopt,
                                                    std::nullopt};
  // The second pass meets the rows that the first could not fill, and must neither fail on them
  // nor change the others.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(repo_.BackfillMediaSizes(ctx_));
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(f_.library().Stored(ids[i]).local_size, want[i]) << "medium " << i;
    }
  }
  auto cancelled = base::WithCancel(ctx_);
  cancelled.cancel();
  // Gives the cancelled backfill a row with a readable record to work on.
  f_.library().Insert(Medium{.meta_data = Encoded(Record(9))});
  auto backfill = repo_.BackfillMediaSizes(cancelled.ctx);
  ASSERT_FALSE(backfill);
  EXPECT_TRUE(backfill.error().Is(base::ErrCanceled()));
}

TEST_F(RepoRemoteMediaTest, InsertMediasStopsAtTheFirstMediumItCannotInsert) {
  // Has no file_name of its own; the name checked at the end can only come from the metadata
  // record.
  Medium first{.ts = base::Time::FromUnix(1'600'000'000),
               .remote_id = "1",
               .meta_data = Encoded(Record(5)),
               .state = 1,
               .updated_at = base::Time::FromUnix(1'600'000'001)};
  Medium second = first;
  // Without a service id this medium cannot be inserted, which makes it the point where the run
  // stops.
  second.remote_id.reset();
  Medium third = first;
  third.remote_id = "3";
  const std::vector<Medium> media = {first, second, third};
  EXPECT_FALSE(repo_.InsertMedias(ctx_, media));
  // The first medium was committed on its own, so the later failure does not take it back.
  ASSERT_TRUE(repo_.FindMediaByRemoteId(ctx_, api::ID(1)).value());
  EXPECT_EQ(repo_.FindMediaByRemoteId(ctx_, api::ID(1)).value()->file_name, "a.jpg");
  // The third is valid by itself; its absence shows that nothing is tried after the failure.
  EXPECT_EQ(repo_.FindMediaByRemoteId(ctx_, api::ID(3)).value(), std::nullopt);
}

// A library whose start repairs an older build ran at every start.
TEST(RepoMigrationRunTest, TheFirstStartFillsMissingSizes) {
  testing::TempLibrary library;
  base::LogCapture log;
  Db db = library.OpenMigrated(log.logger());
  // Removes the mark that the start repairs have run, so the next Migrate does them again.
  ASSERT_TRUE(db.ExecContext(base::Context::Background(),
                             "DELETE FROM settings WHERE key = 'startRepairsDone'"));
  // Written in plain SQL to leave local_size null, since InsertRemoteMedia would fill it from the
  // metadata.
  ASSERT_TRUE(db.ExecContext(base::Context::Background(),
                             "INSERT INTO media (id, type, state, meta_data) VALUES (1, 0, 1, ?)",
                             Encoded(Record(4321))));
  // Opens the same library a second time, as a new start would; the first connection stays open
  // and reads the result below.
  ASSERT_TRUE(library.Open(log.logger()).Migrate());
  std::optional<int64_t> size;
  ASSERT_TRUE(
      db.QueryRowContext(base::Context::Background(), "SELECT local_size FROM media WHERE id = 1")
          .Scan(size));
  EXPECT_EQ(size, 4321);
}

}  // namespace
}  // namespace brendolax::db
