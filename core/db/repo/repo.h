// The repository: the one object through which the services of the core read and write
// the library database. Each area of operations is a class of its own over the shared
// core (repo_core.h, which also tells how the operations lock); Repo derives them all and
// adds the operations that span areas, the logout clear and the account reset.
#pragma once

#include <memory>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/queries/db.h"
#include "core/db/repo/repo_account.h"
#include "core/db/repo/repo_cache_log.h"
#include "core/db/repo/repo_cluster_merges.h"
#include "core/db/repo/repo_clusters.h"
#include "core/db/repo/repo_collections.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_dumps.h"
#include "core/db/repo/repo_faces.h"
#include "core/db/repo/repo_grid.h"
#include "core/db/repo/repo_labels.h"
#include "core/db/repo/repo_media.h"
#include "core/db/repo/repo_media_push.h"
#include "core/db/repo/repo_metadata_edits.h"
#include "core/db/repo/repo_remote_media.h"
#include "core/db/repo/repo_samples.h"
#include "core/db/repo/repo_settings.h"
#include "core/db/repo/repo_shares.h"
#include "core/db/repo/repo_sync_folders.h"
#include "core/db/repo/repo_uploads.h"
#include "core/db/repo/secret_store.h"

namespace brendolax::db {

// The areas that other areas build on (settings under the account, faces under the
// dumps) are virtual bases, so that Repo holds each of them once.
class Repo : public virtual RepoSettings,
             public RepoAccount,
             public RepoSyncFolders,
             public RepoMedia,
             public RepoUploads,
             public RepoMediaPush,
             public RepoRemoteMedia,
             public RepoMetadataEdits,
             public RepoCacheLog,
             public RepoGrid,
             public RepoCollections,
             public RepoShares,
             public RepoLabels,
             public RepoSamples,
             public virtual RepoFaces,
             public RepoClusters,
             public RepoClusterMerges,
             public RepoDumps {
 public:
  // Writes the default settings that are missing and moves plain rows of secret settings
  // into `secrets`. Never fails: a step that fails is logged at ERROR with the error's
  // text. On a database without its settings table (a new one, before the first
  // migration) it does neither, and logs nothing.
  Repo(Db db, base::Logger logger, std::shared_ptr<SecretStore> secrets,
       base::Clock& clock = base::SystemClock());
  ~Repo() override = default;
  Repo(const Repo&) = delete;
  Repo& operator=(const Repo&) = delete;
  // Waits for the running operations and closes the database; later operations that
  // reach the database fail, cached settings still read.
  base::Result<> Close();

  // Logout: forgets every setting and secret, restores the defaults and empties the
  // library; the watched folders stay, never scanned. A default that cannot be written
  // is logged and still served from the cache. The database file and its write-ahead
  // log keep no byte of what was deleted.
  base::Result<> Clear(const base::Context& ctx);
  // A fresh start with the same login: the account and its keys stay, everything
  // synchronised goes, the watched folders too, all in one transaction.
  base::Result<> ResetAccount(const base::Context& ctx);

 private:
  // The caller holds the writer lock.
  base::Result<> ResetAccountLocked(const base::Context& ctx, bool delete_folders);
};

// The repository of the library behind `db`, keeping its secrets in the file
// "secrets.json" beside the database.
Repo NewRepo(Db db, base::Logger logger);

}  // namespace brendolax::db
