// The remote-media area of the repository: inserting pulled media, writing the
// service's record over a local row (keeping the labels and faces found here), the sizes
// that the largest-files view sorts by, and the media work of the schema steps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/db.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_types.h"
#include "core/db/schema/migration.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

// The service's view of one medium.
struct RemoteMedium {
  std::string remote_id;  // unsigned decimal text
  std::string file_name;
  std::optional<base::Time> ts;  // capture time
  Bytes sha1;
  std::optional<uint64_t> xxh3;
  int64_t type = 0;
  UploadState state = kUploadStateUploaded;
  Bytes key;  // the medium's key, sealed
  Bytes meta_data;
  base::Time updated_at;
  int64_t version = 0;
  int64_t format = 0;
  bool liked = false;
  bool hidden = false;
};

class RepoRemoteMedia : public virtual RepoCore, public MigrationRepository {
 public:
  // A medium the service knows and the library does not, with its size and sort key; a
  // remote id already stored fails with a constraint error and writes nothing.
  base::Result<Medium> InsertRemoteMedia(const base::Context& ctx, const RemoteMedium& medium);
  // The same on the caller's transaction, for inserting many media in one.
  base::Result<Medium> InsertRemoteMediaTx(const base::Context& ctx, const Db& tx,
                                           const RemoteMedium& medium);
  // Each medium through InsertRemoteMedia, committed one by one; stops at the first
  // failure. Every medium must carry a remote id and metadata.
  base::Result<> InsertMedias(const base::Context& ctx, std::span<const Medium> media);
  // Overwrites row `id` with the service's fields, keeping the search labels and faces
  // the library's metadata has and the service's lacks.
  base::Result<> SetRemoteMediaInfo(const base::Context& ctx, const RemoteMedium& medium,
                                    int64_t id);
  base::Result<> SetRemoteMediaInfoTx(const base::Context& ctx, const Db& tx,
                                      const RemoteMedium& medium, int64_t id);

  // One page of a pull in one transaction, so that a page costs one commit rather than
  // one a medium. Inserts each medium as InsertRemoteMedia does; a remote id stored
  // already gives that medium its constraint error and the others go on. Any other
  // failure rolls the whole page back.
  base::Result<std::vector<base::Result<Medium>>> InsertRemoteMediaPage(
      const base::Context& ctx, std::span<const RemoteMedium> media);
  // Each (medium, local id) as SetRemoteMediaInfo writes it; all or none.
  base::Result<> SetRemoteMediaInfoPage(
      const base::Context& ctx, std::span<const std::pair<RemoteMedium, int64_t>> media);
  // The media work of the schema steps. Fills the missing sizes from the media's
  // metadata records.
  base::Result<> BackfillMediaSizes(const base::Context& ctx) override;
  // Runs `repair` under the writer lock.
  base::Result<> RepairMedia(const MediaRepair& repair) override;

 protected:
  ~RepoRemoteMedia() override = 0;
};

}  // namespace brendolax::db
