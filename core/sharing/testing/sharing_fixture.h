// A library with the observer hub over it, a recording collection observer and
// every log line kept, for the tests of the collection, folder and share
// operations.
//
//   testing::SharingFixture f;
//   const int64_t c = f.Own("Trips|||Rome");
//   ... Collections(f.repo_ptr(), f.hub(), f.logger()).AddToCollection(...)
//   EXPECT_THAT(f.calls().Take(), ElementsAre("obs OnMediaAdded 1 7"));
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/app/observer_hub.h"
#include "core/app/testing/recording_observers.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/i18n/translations.h"

namespace brendolax::sharing::testing {

class SharingFixture {
 public:
  SharingFixture();

  db::Repo &repo() { return repo_.repo(); }
  std::shared_ptr<db::Repo> repo_ptr() {
    return {&repo_.repo(), [](db::Repo *) {}};
  }
  db::testing::RepoFixture &store() { return repo_; }
  app::ObserverHub &hub() { return *hub_; }
  const base::Logger &logger() const { return log_.logger(); }
  const base::LogCapture &log() const { return log_; }
  // Every notification of the observer "obs", as "obs OnMediaAdded <collection>
  // <medium>".
  app::testing::CallLog &calls() { return calls_; }

  // A medium of the library, with a service id when `remote_id` is given.
  int64_t Medium(std::optional<std::string> remote_id = std::nullopt,
                 std::optional<int64_t> owner_id = std::nullopt);
  // The account's own collection, known only locally.
  int64_t Own(const std::string &name);
  // A collection the service knows.
  int64_t Synced(const std::string &name, const std::string &remote_id);
  // A collection shared by the account `owner` with this one.
  int64_t Received(const std::string &name, std::optional<int64_t> permission, int64_t owner = 99);
  // An active, dirty membership made now.
  void Member(int64_t collection_id, int64_t media_id);

  // The stored row, whatever its state.
  db::Collection Row(int64_t id);
  std::optional<db::CollectionMedium> Membership(int64_t collection_id, int64_t media_id);

 private:
  db::testing::RepoFixture repo_;
  base::LogCapture log_;
  base::testing::TempFolder crash_dir_;
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  std::unique_ptr<crash::CrashHandler> crash_;
  std::unique_ptr<app::ObserverHub> hub_;
  app::testing::CallLog calls_;
  int64_t next_remote_ = 1;
};

}  // namespace brendolax::sharing::testing
