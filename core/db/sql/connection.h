// One SQLite connection with the library's options, and a cache of its compiled
// statements.
//
// A connection serves one user at a time (the pool lends it out whole), so it is opened
// without SQLite's per-connection mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/error.h"
#include "core/db/sql/statement.h"

struct sqlite3;

namespace brendolax::db {

struct ConnectionOptions {
  int busy_timeout_ms = 5000;
  std::string journal_mode = "WAL";
  int synchronous = 1;  // NORMAL: with WAL, commits flush only at checkpoints
  // A positive size counts pages: this many is, in effect, no limit.
  int64_t cache_size = 1'000'000'000;
  // Bytes of the database file read through a memory map instead of one pread per page
  // (large blobs such as the face vectors are read page by page around the page cache).
  // SQLite caps it at its build's limit of just under 2 GiB; the rest is read as before.
  int64_t mmap_size = int64_t{2} << 30;
  bool foreign_keys = true;
  // Runs on every new connection after the options are set; its failure fails the
  // connection (the application's SQL functions are registered here).
  std::function<base::Result<>(sqlite3*)> on_connect;
};

class Connection {
 public:
  static base::Result<std::unique_ptr<Connection>> Open(const std::string& path,
                                                        const ConnectionOptions& options);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

  // The first statement of `sql`, with `tail` set to the text after it; an empty
  // Statement when `sql` holds nothing but blanks and comments. A text that is one
  // statement is compiled once and reused from the cache.
  base::Result<Statement> Prepare(std::string_view sql, std::string_view* tail);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Statement text -> its idle compiled statement, or null while it is lent out. Entries
  // are never erased while the connection lives: a lent statement points at its slot.
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> cache_;
  sqlite3* db_;
};

}  // namespace brendolax::db
