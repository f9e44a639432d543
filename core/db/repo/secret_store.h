// Where the repository keeps the settings that are secrets (the API key and the
// account's keys): named text entries outside the library's tables, so that a copy of
// the database file or a dump of its settings holds none of them.
//
// Values never appear in an error's text.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::db {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The entry's text, or nothing when there is no entry of that name.
  virtual base::Result<std::optional<std::string>> Get(std::string_view name) = 0;
  // Creates or replaces the entry.
  virtual base::Result<> Set(std::string_view name, std::string_view value) = 0;
  // Removing an entry that does not exist is no error.
  virtual base::Result<> Remove(std::string_view name) = 0;
};

// The entries as one JSON object in a file that only the owner may read (mode 0600, in
// the owner's data directory). Every change writes a new file beside it, syncs it and
// renames it over the old one, so a crash leaves either the old entries or the new.
// Stores of the same path within one process serialise their changes. A file that does
// not hold such an object is renamed aside ("secrets.json.damaged", or with a number
// when that exists), logged, and the store starts empty.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(std::string path) : path_(std::move(path)) {}

  base::Result<std::optional<std::string>> Get(std::string_view name) override;
  base::Result<> Set(std::string_view name, std::string_view value) override;
  base::Result<> Remove(std::string_view name) override;

  const std::string& path() const { return path_; }

 private:
  using Entries = std::map<std::string, std::string, std::less<>>;
  // The entries of the file; none when there is no file, or it was damaged and set aside.
  base::Result<Entries> Load() const;
  static std::optional<Entries> Parse(std::string_view text);
  base::Result<Entries> SetDamagedFileAside() const;
  base::Result<> Save(const Entries& entries) const;

  std::string path_;
};

// The secret store of the library whose database file is `database_path`: the file
// "secrets.json" in the same directory.
std::shared_ptr<SecretStore> LibrarySecretStore(const std::string& database_path);

// Whether `file_name` is one that the library's secret store makes beside the database:
// the store itself, a damaged one set aside, or a change being written when its process
// was killed.
bool IsLibrarySecretStoreFile(std::string_view file_name);

}  // namespace brendolax::db
