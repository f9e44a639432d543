/*
 * Checks that records give back what was stored. The medium's text and metadata decoding are
 * tested on plain objects; the other tests write rows with raw SQL into a migrated database and
 * read them back. ScanRecord on SELECT * relies on a record tying its fields in the table's column
 * order, while the face test names its columns and scan targets itself. NULL against empty, time
 * offsets and negative numbers get particular attention.
 */
#include "core/db/queries/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/testing/temp_library.h"
#include "core/sqlite_vec/serialize.h"

namespace brendolax::db {
namespace {

using ::testing::Optional;

TEST(MediumTest, TextNamesTheMedium) {
  Medium m;
  m.id = 7;
  m.file_name = "a.jpg";
  EXPECT_EQ(m.String(), "id: 7, remoteId: nil, name: a.jpg");
  m.remote_id = "123";
  EXPECT_EQ(m.String(), "id: 7, remoteId: 123, name: a.jpg");
}

// Covers the three outcomes in turn: success holding nothing, success holding a record, and an
// error. This is why the result is dereferenced twice below, first as a Result and then as an
// optional.
TEST(MediumTest, MetaDataDecodesOnlyWhenPresent) {
  Medium m;
  auto none = m.GetMetaData();
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);

  api::MediaMetaData record;
  record.name = "b.png";
  record.file_size = 42;
  m.meta_data = *EncodeMetaData(record);
  auto decoded = m.GetMetaData();
  ASSERT_TRUE(decoded && *decoded);
  EXPECT_EQ((*decoded)->name, "b.png");
  EXPECT_EQ((*decoded)->file_size, 42u);

  // Bytes that are present but do not decode must give an error, not pass for absent metadata.
  m.meta_data = Bytes{0xff};
  EXPECT_FALSE(m.GetMetaData());
}

class RecordsTest : public ::testing::Test {
 protected:
  const base::Context ctx_ = base::Context::Background();
  base::LogCapture log_;
  testing::TempLibrary library_;
  // Declared last because its initialiser uses library_ and log_. Members are destroyed in reverse
  // order, so the handle also goes before both of them.
  Db db_ = library_.OpenMigrated(log_.logger());
};

TEST_F(RecordsTest, AMediumReadsBackFieldByField) {
  // The half second and the two-hour offset (7200 s) would expose a storage format that keeps
  // whole seconds or UTC only.
  const base::Time ts = base::Time::FromCivil(2024, 5, 1, 10, 0, 0, 500'000'000, 7200);
  ASSERT_TRUE(db_.ExecContext(ctx_, R"sql(
      INSERT INTO media (sha1, ts, remote_id, local_size, key, type, state, file_name, xxh3)
      VALUES (?, ?, ?, ?, ?, 1, -5, 'v.mp4', ?))sql",
                              Bytes{1, 2}, ts, "99", 2048, Bytes{}, int64_t{-3}));
  Medium m;
  ASSERT_TRUE(db_.QueryRowContext(ctx_, "SELECT * FROM media").ScanRecord(m));
  // The insert gives no id, so the first row of the empty table gets 1.
  EXPECT_EQ(m.id, 1);
  EXPECT_THAT(m.sha1, Optional(Bytes{1, 2}));
  ASSERT_TRUE(m.ts);
  EXPECT_EQ(*m.ts, ts);
  EXPECT_EQ(m.ts->OffsetSeconds(), 7200);
  EXPECT_THAT(m.remote_id, Optional(std::string("99")));
  // Columns left out of the insert show the schema's defaults: NULL here, the empty text for
  // local_bucket and false for from_share.
  EXPECT_EQ(m.local_reference, std::nullopt);
  EXPECT_THAT(m.local_size, Optional(2048));
  EXPECT_THAT(m.key, Optional(Bytes{}));  // an empty blob is not NULL
  EXPECT_EQ(m.meta_data, std::nullopt);
  EXPECT_EQ(m.type, 1);
  EXPECT_EQ(m.state, -5);
  EXPECT_EQ(m.file_name, "v.mp4");
  EXPECT_EQ(m.local_bucket, "");
  EXPECT_THAT(m.xxh3, Optional(-3));
  EXPECT_FALSE(m.from_share);
  EXPECT_EQ(m.owner_id, std::nullopt);
}

TEST_F(RecordsTest, CollectionKeysTellNullFromEmpty) {
  ASSERT_TRUE(db_.ExecContext(ctx_, R"sql(
      INSERT INTO collection (name, updated_at, key) VALUES ('a', ?, NULL), ('b', ?, ?))sql",
                              base::Time::FromUnix(0), base::Time::FromUnix(0), Bytes{}));
  auto rows = db_.QueryContext(ctx_, "SELECT * FROM collection ORDER BY id");
  ASSERT_TRUE(rows);
  Collection a, b;
  // The dereference checks that a row is there; testing the Result alone would show only that
  // stepping did not fail. Next must come before each ScanRecord.
  ASSERT_TRUE(*rows->Next());
  ASSERT_TRUE(rows->ScanRecord(a));
  ASSERT_TRUE(*rows->Next());
  ASSERT_TRUE(rows->ScanRecord(b));
  EXPECT_EQ(a.key, std::nullopt);
  EXPECT_THAT(b.key, Optional(Bytes{}));
  EXPECT_EQ(a.updated_at, base::Time::FromUnix(0));
  EXPECT_FALSE(a.is_adhoc);
}

TEST_F(RecordsTest, AFaceStoredWithEveryColumnReadsBack) {
  std::vector<float> embedding(128);
  // Multiples of 1/128 are exact in a float, and the box values are powers of two, so the
  // comparisons below can ask for equality without a tolerance. The four box values differ, so
  // swapped columns would show.
  for (size_t i = 0; i < embedding.size(); ++i) embedding[i] = static_cast<float>(i) / 128;
  // Every column given, the box as doubles: vec0 applies no DEFAULT of its own.
  ASSERT_TRUE(db_.ExecContext(ctx_, R"sql(
      INSERT INTO face_embeddings (embedding, id, media_id, model, representation, topleft_x,
        topleft_y, width, height, cluster_id, dirty, state, core)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
                              sqlite_vec::SerializeFloat32(embedding), 5, 1, 2, "original", 0.25,
                              0.5, 0.125, 0.0625, 0, true, 0, false));
  FaceEmbedding face;
  Bytes vector;
  // Starts at -1 so that the 0 expected below must come from the row. It is a plain integer, not
  // face.cluster_id, because the table stores an absent cluster as 0 and this scan does not
  // translate it.
  int64_t cluster = -1;
  ASSERT_TRUE(db_.QueryRowContext(ctx_, R"sql(
      SELECT embedding, id, media_id, model, topleft_x, topleft_y, width, height, representation,
        cluster_id, state, core FROM face_embeddings WHERE id = 5)sql")
                  .Scan(vector, face.id, face.media_id, face.model, face.min_x, face.min_y,
                        face.width, face.height, face.representation, cluster, face.state,
                        face.is_core));
  EXPECT_EQ(vector, sqlite_vec::SerializeFloat32(embedding));
  EXPECT_EQ(face.media_id, 1);
  EXPECT_EQ(face.min_x, 0.25);
  EXPECT_EQ(face.height, 0.0625);
  EXPECT_EQ(face.representation, "original");
  EXPECT_EQ(cluster, 0);
  EXPECT_FALSE(face.is_core);
}

}  // namespace
}  // namespace brendolax::db
