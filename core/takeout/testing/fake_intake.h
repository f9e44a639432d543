// The library's side of a Takeout import for tests: keeps what it was given and
// fails when told to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/takeout/intake.h"

namespace brendolax::takeout::testing {

struct AddedMedium {
  std::string local_reference;
  std::string date_time;
  int media_type = 0;
  std::vector<std::string> collections;
  std::optional<api::MediaMetaData> metadata;
  bool liked = false;
  bool context_was_active = false;  // the context it came with had not ended
};

class FakeIntake : public TakeoutMediaIntake, public TakeoutCollections {
 public:
  base::Result<> AddLocalMediaItemWithMetaData(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& date_time, int media_type,
                                               const std::vector<std::string>& collections,
                                               const std::optional<api::MediaMetaData>& metadata,
                                               bool liked) override;
  base::Result<> InsertNewCollections(const std::vector<LocalCollectionInfo>& infos) override;

  std::optional<base::Error> fail_media;
  std::optional<base::Error> fail_collections;
  std::vector<AddedMedium> media;
  std::vector<std::vector<LocalCollectionInfo>> collection_calls;
};

}  // namespace brendolax::takeout::testing
