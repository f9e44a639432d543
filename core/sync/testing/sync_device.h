// This device of a sync test with two devices: a library in a folder of its own, opened
// as the program opens it (the database file migrated, the secret file beside it), the
// stateful fake's account stored in it with the sync of persons and faces on, and the
// sync service over it built as the program builds it. Close and Open again are a
// restart of the program: nothing but the folder survives.
//
//   testing::SyncDevice device(folder.path(), fake.BaseUrl(), clock, log.logger());
//   ASSERT_TRUE(device.Open());
//   ASSERT_TRUE(device.Sync(ctx));
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/i18n/translations.h"
#include "core/sync/remote_sync_service.h"

namespace brendolax::sync::testing {

class SyncDevice {
 public:
  // The library lies in `folder`; the repository stamps its edits with `clock`.
  SyncDevice(std::string folder, std::string base_url, base::Clock& clock, base::Logger logger);
  ~SyncDevice();
  SyncDevice(const SyncDevice&) = delete;
  SyncDevice& operator=(const SyncDevice&) = delete;

  // Opens the library, making it with the account on the first open.
  base::Result<> Open();
  void Close();
  bool IsOpen() const { return open_ != nullptr; }

  db::Repo& repo();
  RemoteSyncService& sync();
  const std::shared_ptr<db::Repo>& shared_repo();
  // The library's handle, for reading its tables without the repository.
  const db::Db& db() const;

  // The local changes sent: labels pulled first, then every push.
  base::Result<> Push(const base::Context& ctx);
  // Every stream of the service pulled.
  base::Result<> Pull(const base::Context& ctx);
  // The program's run: the push, and the pull even when the push failed, unless the
  // context ended; the first error.
  base::Result<> Sync(const base::Context& ctx);

 private:
  struct Opened;

  std::string folder_;
  std::string base_url_;
  base::Clock& clock_;
  base::Logger logger_;
  i18n::Translations translations_;
  std::unique_ptr<Opened> open_;
};

}  // namespace brendolax::sync::testing
