// What the library offers a Takeout import: filing a medium, and creating the
// albums as collections. The media intake and the collections implement these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::takeout {

class TakeoutMediaIntake {
 public:
  virtual ~TakeoutMediaIntake() = default;
  // Files one medium as imported (not hidden): its local reference, its date
  // (RFC 3339, may be empty), media type, the names of its collections, the
  // metadata record from its sidecar when it has one, and whether it is liked.
  virtual base::Result<> AddLocalMediaItemWithMetaData(
      const base::Context& ctx, const std::string& local_reference, const std::string& date_time,
      int media_type, const std::vector<std::string>& collections,
      const std::optional<api::MediaMetaData>& metadata, bool liked) = 0;
};

// One collection to create.
struct LocalCollectionInfo {
  std::string name;  // a full name
  base::Time creation_time;

  friend bool operator==(const LocalCollectionInfo&, const LocalCollectionInfo&) = default;
};

class TakeoutCollections {
 public:
  virtual ~TakeoutCollections() = default;
  // Creates a local collection, with a fresh key, for every name that no
  // collection bears yet (compared exactly); names that exist are skipped.
  virtual base::Result<> InsertNewCollections(const std::vector<LocalCollectionInfo>& infos) = 0;
};

}  // namespace brendolax::takeout
