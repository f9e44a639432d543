#include <gtest/gtest.h>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db::remote_media_page_test {
namespace {

const base::Context kCtx = base::Context::Background();

RemoteMedium Pulled(std::string remote_id, std::string name) {
  api::MediaMetaData record;
  record.name = name;
  record.file_size = 10;
  return RemoteMedium{.remote_id = std::move(remote_id),
                      .file_name = std::move(name),
                      .ts = base::Time::FromUnix(1'600'000'000),
                      .key = Bytes(32, 1),
                      .meta_data = *EncodeMetaData(record),
                      .updated_at = base::Time::FromUnix(1'700'000'000),
                      .version = 2};
}

TEST(RemoteMediaPage, AMediumStoredAlreadyFailsAloneAndTheOthersAreInserted) {
  testing::RepoFixture f;
  ASSERT_TRUE(f.repo().InsertRemoteMedia(kCtx, Pulled("2", "old.jpg")));
  const RemoteMedium page[] = {Pulled("1", "a.jpg"), Pulled("2", "b.jpg"), Pulled("3", "c.jpg")};
  const auto rows = f.repo().InsertRemoteMediaPage(kCtx, page);
  ASSERT_TRUE(rows) << rows.error().Message();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0]->file_name, "a.jpg");
  ASSERT_FALSE((*rows)[1]);
  EXPECT_TRUE(IsConstraintError((*rows)[1].error()));
  EXPECT_EQ((*rows)[2]->local_size, 10);
  EXPECT_NE((*rows)[2]->sort_order, 0);
  EXPECT_EQ(f.repo().FindMediaByRemoteId(kCtx, api::ID(2))->file_name, "old.jpg");
}

TEST(RemoteMediaPage, UpdatesAreWrittenAllOrNone) {
  testing::RepoFixture f;
  const int64_t a = f.repo().InsertRemoteMedia(kCtx, Pulled("1", "a.jpg"))->id;
  RemoteMedium changed = Pulled("1", "a2.jpg");
  changed.version = 3;
  const std::pair<RemoteMedium, int64_t> good[] = {{changed, a}};
  ASSERT_TRUE(f.repo().SetRemoteMediaInfoPage(kCtx, good));
  EXPECT_EQ(f.repo().FindMediaById(kCtx, a)->version, 3);

  changed.version = 4;
  const std::pair<RemoteMedium, int64_t> with_missing[] = {{changed, a}, {Pulled("9", "x"), 999}};
  EXPECT_FALSE(f.repo().SetRemoteMediaInfoPage(kCtx, with_missing));
  EXPECT_EQ(f.repo().FindMediaById(kCtx, a)->version, 3);
}

}  // namespace
}  // namespace brendolax::db::remote_media_page_test
