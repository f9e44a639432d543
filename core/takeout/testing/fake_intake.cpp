/*
 * Stands in for the library and records each call before deciding its outcome, so refused media
 * and collections are listed too. A set error is returned on every call until the test clears it.
 */
#include "core/takeout/testing/fake_intake.h"

namespace brendolax::takeout::testing {

base::Result<> FakeIntake::AddLocalMediaItemWithMetaData(
    const base::Context& ctx, const std::string& local_reference, const std::string& date_time,
    int media_type, const std::vector<std::string>& collections,
    const std::optional<api::MediaMetaData>& metadata, bool liked) {
  // Done() is read now, since the context may end after the call.
  media.push_back(
      {local_reference, date_time, media_type, collections, metadata, liked, !ctx.Done()});
  if (fail_media) return *fail_media;
  return base::Ok();
}

base::Result<> FakeIntake::InsertNewCollections(const std::vector<LocalCollectionInfo>& infos) {
  collection_calls.push_back(infos);
  if (fail_collections) return *fail_collections;
  return base::Ok();
}

}  // namespace brendolax::takeout::testing
