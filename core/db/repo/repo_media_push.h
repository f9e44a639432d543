// The media-push area of the repository: settling a push of local media edits. Each
// write changes a row only while it still holds the values the push worked from, so an
// edit made while the push was under way is never overwritten or marked as sent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/repo_core.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

// What the service holds of a medium whose pushed edit it refused, and that wins.
struct ServiceMedium {
  int64_t state = 0;
  bool liked = false;
  bool hidden = false;
  int64_t version = 0;
  int64_t format = 0;
  Bytes meta_data;  // the plain metadata record
  base::Time updated_at;
};

// KeepLocalMediaEdit on the caller's transaction; a row that is gone has nothing to keep.
base::Result<> KeepPushedEditTx(const base::Context& ctx, const Db& tx, int64_t id, int64_t version,
                                const base::Time& updated_at,
                                const std::optional<Bytes>& service_record = std::nullopt);

class RepoMediaPush : public virtual RepoCore {
 public:
  // After a push the service took: in one transaction, gives each row the version the
  // service gave the change and clears the dirty mark of those that still hold the values
  // they were sent with and the change time read; an edit made since stays for the next
  // push. The number of rows settled.
  base::Result<int64_t> MarkMediaPushed(const base::Context& ctx, std::span<const Medium> sent);
  // A conflict the local edit wins: the row takes the service's version and stays dirty,
  // so that the next push sends its values again. Its update time becomes the later of
  // its own and the service's: an edit kept once still beats an older remote change. The
  // labels and faces of `service_record` (the service's plain metadata record) that the
  // row's record lacks join it: what another device found on the medium is never lost to
  // an edit here.
  base::Result<> KeepLocalMediaEdit(const base::Context& ctx, int64_t id, int64_t version,
                                    const base::Time& updated_at,
                                    const std::optional<Bytes>& service_record = std::nullopt);
  // A conflict the service wins: the row `read` takes the service's state, flags,
  // version, format, update time, metadata record and the capture time in it, keeping
  // the labels and faces of its own record that the service's lacks (and its dirty mark
  // while it kept any, so that they are sent). False, and nothing written, when the row
  // no longer holds what `read` holds, its change time included.
  base::Result<bool> TakeServiceMedium(const base::Context& ctx, const Medium& read,
                                       const ServiceMedium& service);

 protected:
  ~RepoMediaPush() override = 0;
};

}  // namespace brendolax::db
