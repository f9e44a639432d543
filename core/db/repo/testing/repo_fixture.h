// A repository over a migrated library in a temporary folder, for the tests of the
// repository and of everything built on it: secrets in memory, time on a FakeClock,
// and every log line kept (the repository's own from level -8 on, and the query log).
//
//   testing::RepoFixture f;
//   ASSERT_TRUE(f.repo().SetSetting(ctx, "gridGrouping", "day"));
//   f.library().Insert(Medium{...});  // a row stored as given, without the repository
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/db/queries/testing/media_library.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/memory_secret_store.h"

namespace brendolax::db::testing {

class RepoFixture {
 public:
  RepoFixture();

  Repo& repo() { return *repo_; }
  const MediaLibrary& library() const { return library_; }
  const Db& db() const { return library_.db(); }
  MemorySecretStore& secrets() { return *secrets_; }
  base::FakeClock& clock() { return clock_; }
  // The repository's own lines.
  const base::LogCapture& log() const { return log_; }
  // Everything written to any log, the statements the query logger saw included.
  std::string AllLogText() const;

  // A new repository over the same library and secret store, as the next start builds.
  Repo& Restart();

  // The row of `key` in the settings table, read without the repository.
  std::optional<std::string> SettingRow(std::string_view key) const;
  bool SettingDirty(std::string_view key) const;
  // Stores a row as given, without the repository (and without its cache).
  void PutSettingRow(std::string_view key, std::string_view value, bool dirty = false) const;
  // Runs a statement that prepares the library; the test fails when it does.
  void Exec(std::string_view statement) const;
  // The one integer `query` selects ("SELECT COUNT(*) FROM ...").
  int64_t Count(std::string_view query) const;

 private:
  MediaLibrary library_;
  base::LogCapture log_;
  base::FakeClock clock_;
  std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
  std::unique_ptr<Repo> repo_;
};

}  // namespace brendolax::db::testing
