// A library of media for the view-model benchmarks: one database in a temporary folder
// holding n media spread evenly over ten years (ids 1…n, the newest last, every fifth a
// video), with the repository, the grid's repository seam and a grid reader over it.
// Each size is set up once per run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/db/repo/repo.h"
#include "core/viewmodels/grid/grid_reader.h"
#include "core/viewmodels/grid/repo_grid_repository.h"

namespace brendolax::viewmodels::bench {

inline base::Context Ctx() { return base::Context::Background(); }

// The grouping of a benchmark argument: 0 "day", any other "month".
inline const char* GroupingOf(int64_t arg) { return arg == 0 ? "day" : "month"; }

// Nothing below an error reaches it, and errors are dropped too.
base::Logger Quiet();

class Library {
 public:
  explicit Library(int64_t media);
  ~Library();

  bool ok() const { return reader_ != nullptr; }
  int64_t media() const { return media_; }
  const db::Db& db() const { return *db_; }
  db::Repo& repo() const { return *repo_; }
  GridRepository& grid_repo() const { return *grid_repo_; }
  const GridReader& reader() const { return *reader_; }
  const i18n::Translations& translations() const { return *translations_; }

  // The library's file; its write-ahead log is empty, as a library closed and opened
  // again has it.
  const std::string& path() const { return path_; }

  // The timeline's sections by `grouping`, loaded once.
  const GridStructure* Structure(const std::string& grouping);

 private:
  int64_t media_;
  std::string dir_;
  std::string path_;
  std::optional<db::Db> db_;
  std::unique_ptr<db::Repo> repo_;
  std::unique_ptr<RepoGridRepository> grid_repo_;
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  std::unique_ptr<GridReader> reader_;
  std::map<std::string, std::unique_ptr<GridStructure>> structures_;
};

// A connection of its own to a library's file with the repository and the grid's seam
// over it, as a program that has just opened the library has them: SQLite's page cache
// holds nothing yet (the operating system's may hold the file).
class OpenedAnew {
 public:
  explicit OpenedAnew(const std::string& path);
  ~OpenedAnew();

  bool ok() const { return grid_repo_ != nullptr; }
  GridRepository& grid_repo() const { return *grid_repo_; }

 private:
  std::optional<db::Db> db_;
  std::unique_ptr<db::Repo> repo_;
  std::unique_ptr<RepoGridRepository> grid_repo_;
};

// The library of `media`, made on first use; null (the benchmark skipped) when it
// could not be set up.
Library* LibraryOf(benchmark::State& state, int64_t media);

}  // namespace brendolax::viewmodels::bench
