#include "core/db/repo/secret_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/utils/path_error.h"

namespace brendolax::db {

namespace {

constexpr std::string_view kLibraryFile = "secrets.json";
// Appended to the store's path: a damaged file set aside (then "-<n>" when taken), and
// a change being written (then six characters of mkstemp).
constexpr std::string_view kDamagedSuffix = ".damaged";
constexpr std::string_view kWritingSuffix = ".tmp-";
constexpr size_t kWritingNameLength = 6;

bool AllOf(std::string_view text, int (*is)(int)) {
  for (const char c : text) {
    if (!is(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Changes are read, modified and written whole; one lock for every store of the process
// keeps two stores of one file from losing each other's change.
std::mutex& ChangeLock() {
  static std::mutex mu;
  return mu;
}

base::Result<> WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return utils::PathError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return base::Ok();
}

// Makes the rename itself durable.
base::Result<> SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return utils::PathError("open", dir, errno);
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return utils::PathError("sync", dir, err);
  return base::Ok();
}

}  // namespace

base::Result<FileSecretStore::Entries> FileSecretStore::Load() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Entries();
    return utils::PathError("open", path_, errno);
  }
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return utils::PathError("read", path_, err);
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (auto entries = Parse(text)) return *entries;
  return SetDamagedFileAside();
}

std::optional<FileSecretStore::Entries> FileSecretStore::Parse(std::string_view text) {
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  Entries entries;
  for (const auto& [name, entry] : value.items()) {
    if (!entry.is_string()) return std::nullopt;
    entries.emplace(name, entry.get<std::string>());
  }
  return entries;
}

base::Result<FileSecretStore::Entries> FileSecretStore::SetDamagedFileAside() const {
  // The parser's own messages quote the text they stumbled on, which may be a secret:
  // none of them reaches an error or the log.
  const std::string damaged = path_ + std::string(kDamagedSuffix);
  std::string aside = damaged;
  std::error_code unused;
  for (int n = 1; std::filesystem::exists(aside, unused); ++n) {
    aside = damaged + "-" + std::to_string(n);
  }
  if (::rename(path_.c_str(), aside.c_str()) != 0) {
    return base::Errorf("secret store %s is damaged: %w", path_,
                        utils::PathError("rename", path_, errno));
  }
  // Without it a damaged file would fail every later login and logout; what it held
  // stays in the copy for whoever wants to recover it.
  base::DefaultLogger().Error("secret store was damaged; kept aside, starting empty", "path", path_,
                              "kept", aside);
  return Entries();
}

base::Result<> FileSecretStore::Save(const Entries& entries) const {
  nlohmann::json value = nlohmann::json::object();
  for (const auto& [name, entry] : entries) value[name] = entry;
  std::string text;
  try {
    text = value.dump();
  } catch (const nlohmann::json::type_error&) {
    // JSON holds only UTF-8 text; the library's message quotes the bytes, maybe a secret.
    return base::Errorf("failed to write secret store %s: an entry is not valid UTF-8", path_);
  }

  const std::string dir = std::filesystem::path(path_).parent_path().string();
  std::string temp = path_ + std::string(kWritingSuffix) + std::string(kWritingNameLength, 'X');
  // mkstemp creates the file with mode 0600 before anything is written into it.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return utils::PathError("create", temp, errno);
  auto written = [&]() -> base::Result<> {
    BX_TRY(WriteAll(fd, text, temp));
    if (::fsync(fd) != 0) return utils::PathError("sync", temp, errno);
    return base::Ok();
  }();
  if (::close(fd) != 0 && written) written = utils::PathError("close", temp, errno);
  if (written && ::rename(temp.c_str(), path_.c_str()) != 0) {
    written = utils::PathError("rename", temp, errno);
  }
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  return SyncDirectory(dir.empty() ? "." : dir);
}

base::Result<std::optional<std::string>> FileSecretStore::Get(std::string_view name) {
  // A read may set a damaged file aside, which must not race a change.
  std::lock_guard lock(ChangeLock());
  const Entries entries = BX_TRY(Load());
  auto it = entries.find(name);
  if (it == entries.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

base::Result<> FileSecretStore::Set(std::string_view name, std::string_view value) {
  std::lock_guard lock(ChangeLock());
  Entries entries = BX_TRY(Load());
  entries.insert_or_assign(std::string(name), std::string(value));
  return Save(entries);
}

base::Result<> FileSecretStore::Remove(std::string_view name) {
  std::lock_guard lock(ChangeLock());
  Entries entries = BX_TRY(Load());
  auto it = entries.find(name);
  if (it == entries.end()) return base::Ok();
  entries.erase(it);
  return Save(entries);
}

std::shared_ptr<SecretStore> LibrarySecretStore(const std::string& database_path) {
  const auto dir = std::filesystem::path(database_path).parent_path();
  return std::make_shared<FileSecretStore>((dir / kLibraryFile).string());
}

bool IsLibrarySecretStoreFile(std::string_view file_name) {
  if (!file_name.starts_with(kLibraryFile)) return false;
  std::string_view rest = file_name.substr(kLibraryFile.size());
  if (rest.empty()) return true;
  if (rest.starts_with(kWritingSuffix)) {
    rest.remove_prefix(kWritingSuffix.size());
    return rest.size() == kWritingNameLength && AllOf(rest, std::isalnum);
  }
  if (!rest.starts_with(kDamagedSuffix)) return false;
  rest.remove_prefix(kDamagedSuffix.size());
  if (rest.empty()) return true;
  return rest.size() > 1 && rest.front() == '-' && AllOf(rest.substr(1), std::isdigit);
}

}  // namespace brendolax::db
