/*
 * Assembles the library's search services and view models over one logged-in LibraryFixture and
 * puts rows straight into its database for a test to start from. The index and cluster services
 * share that library's repository, logger and translations, while the two view models stand on a
 * fake app and are handed to the sample caches. The caches log through the same logger, so
 * Invalidations finds their activity by reading the captured log rather than by asking them.
 */
#include "core/library/testing/search_fixture.h"

#include <gtest/gtest.h>

#include "core/search/face/face_detection.h"
#include "core/search/face/testing/cluster_library.h"
#include "core/sqlite_vec/serialize.h"

namespace brendolax::library::testing {

// The item is copied out while the lock is held, so a later Describe cannot change what a caller
// already has. A reference that was never described gives an error.
base::Result<platform::LocalMediaItem> LocalFilesHost::LocalMediaItem(
    const std::string &reference) {
  std::lock_guard lock(mu_);
  auto it = items_.find(reference);
  if (it == items_.end()) return base::Error("no local item " + reference);
  return it->second;
}

void LocalFilesHost::Describe(platform::LocalMediaItem item) {
  std::lock_guard lock(mu_);
  // Describing the same reference twice replaces the earlier item.
  items_.insert_or_assign(item.LocalReference, std::move(item));
}

SearchFixture::SearchFixture() : caches_(lib_.log().logger()) {
  lib_.LogIn();
  index_ =
      std::make_unique<search::IndexService>(lib_.repo(), lib_.log().logger(), lib_.translations(),
                                             std::vector<std::shared_ptr<search::Indexer>>{}, 1);
  faces_ = std::make_unique<face::ClusterService>(lib_.repo(), thumbnails_, host_,
                                                  lib_.log().logger(), lib_.translations());
  categories_ = std::make_shared<screens::SearchCategoriesViewModel>(app_);
  detail_ = std::make_shared<screens::SearchCategoryDetailViewModel>(app_);
  // The caches are built in the initialiser list, before either view model exists, so they receive
  // both here.
  caches_.SetViewModels(categories_, detail_);
}

SearchFixture::~SearchFixture() {
  // Both are closed in the body, while every member still lives. The members go afterwards in
  // reverse order of declaration, lib_ last.
  faces_->Close();
  categories_->Close();
}

void SearchFixture::SetFeature(std::string_view flag, bool on) {
  // The flag "x" is stored under the key "feature_x" as the text "true" or "false". A failed write
  // marks the test as failed but lets it run on.
  EXPECT_TRUE(lib_.repo().SetSetting(base::Context::Background(), "feature_" + std::string(flag),
                                     on ? "true" : "false"));
}

void SearchFixture::AddPerson(int64_t id, std::string name, std::optional<int64_t> thumbnail,
                              int64_t state, bool hidden) {
  auto done =
      lib_.db().db().ExecContext({},
                                 "INSERT INTO clusters(id, name, state, core_points_version, "
                                 "thumbnail_id, hidden, dirty) VALUES (?,?,?,1,?,?,0)",
                                 id, name, state, thumbnail, hidden);
  if (!done) ADD_FAILURE() << "person insert: " << done.error().Message();
}

void SearchFixture::AddFace(int64_t id, int64_t media_id, int64_t person_id) {
  // Every face gets the same box and an embedding made from the same arguments, whatever its
  // person, so only cluster_id ties it to one.
  auto done = lib_.db().db().ExecContext(
      {},
      "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, "
      "topleft_y, width, height, representation, cluster_id, state, dirty, "
      "core) VALUES (?,?,?,?,0.2,0.2,0.2,0.2,'1920le',?,0,0,0)",
      id, media_id, sqlite_vec::SerializeFloat32(face::testing::Near(0, 0.01f)), face::kYoloV5Model,
      person_id);
  if (!done) ADD_FAILURE() << "face insert: " << done.error().Message();
}

int64_t SearchFixture::AddLabel(int64_t type, std::string text, int64_t language,
                                const std::vector<int64_t> &media) {
  const base::Context ctx = base::Context::Background();
  auto label = lib_.repo().InsertSearchLabel(ctx, language, type, text, 0, true);
  if (!label) {
    ADD_FAILURE() << "label insert: " << label.error().Message();
    // No media are linked in this case, and the caller gets 0 in place of an id.
    return 0;
  }
  for (int64_t m : media) EXPECT_TRUE(lib_.repo().InsertSearchLabelMedia(ctx, label->id, m));
  return label->id;
}

std::vector<std::string> SearchFixture::Invalidations() {
  constexpr std::string_view kLine = "msg=\"invalidated search sample viewmodel caches\" reason=\"";
  const std::vector<std::string> lines = lib_.log().Lines();
  std::vector<std::string> reasons;
  // lines_seen_ outlives the call, so each log line is examined once and a second call reports
  // only newer reasons. This relies on Lines() growing at its end.
  for (; lines_seen_ < lines.size(); ++lines_seen_) {
    const std::string &line = lines[lines_seen_];
    const size_t at = line.find(kLine);
    if (at == std::string::npos) continue;
    const size_t begin = at + kLine.size();
    // kLine ends with the opening quote, so begin is the first character of the reason: for
    // reason="person renamed" the next quote lies 14 characters on, and those 14 are kept.
    reasons.push_back(line.substr(begin, line.find('"', begin) - begin));
  }
  return reasons;
}

}  // namespace brendolax::library::testing
