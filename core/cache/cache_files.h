// File-system steps of the file-system cache: private folders, entries written to a
// temporary file beside their path and renamed into place only when complete, and
// readers of entries.
//
// An entry's file is never seen half-written: a reader finds the old file, the new one,
// or none. Named temporary files are named after their entry (utils::PartialPathFor) and
// are never an entry; stores remove the stale ones that killed stores left.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/io.h"

namespace brendolax::cache::files {

// Makes the folder and its missing parents, each with mode 0700 (less the file-creation
// mask); existing folders are left as they are.
[[nodiscard]] base::Result<> MakePrivateDirs(const std::string& path);

// A new, empty temporary file beside `target`, removed when dropped unless committed.
// Where the file system allows, the file has no name until it is committed, so that a
// store cut off by a crash leaves nothing behind; elsewhere it is named after its target
// (utils::PartialPathFor).
class TempFile {
 public:
  // Fails when the target's folder is missing.
  [[nodiscard]] static base::Result<TempFile> CreateFor(const std::string& target);
  // The same, always named after its target: what CreateFor falls back to.
  [[nodiscard]] static base::Result<TempFile> CreateNamedFor(const std::string& target);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();

  // Appends everything `reader` yields; returns the number of bytes written.
  [[nodiscard]] base::Result<int64_t> CopyFrom(base::Reader& reader);
  [[nodiscard]] base::Result<> Write(std::span<const uint8_t> bytes);
  // Closes the file and puts it at `target`, replacing what was there; returns the size
  // of the file it replaced (0 for none).
  [[nodiscard]] base::Result<int64_t> CommitAs(const std::string& target);

 private:
  TempFile(int fd, std::string path, bool named) : fd_(fd), path_(std::move(path)), named_(named) {}
  // Gives the unnamed file the name of a temporary of `target`.
  [[nodiscard]] base::Result<> NameFor(const std::string& target);

  int fd_;
  std::string path_;  // the file's name; its folder while it has none
  bool named_;
};

// What one file-status query says of a path. An empty file is missing: it is what a
// failed write by another program leaves behind, never a cached entry.
struct Presence {
  enum class State { kPresent, kMissing, kUnknown };
  State state = State::kUnknown;  // kUnknown: the query failed otherwise than by absence
  int64_t size = 0;               // the status's size, 0 when the query failed
};
Presence Probe(const std::string& path);

// A reader of the file; an absent or empty file fails with ErrNotExist.
[[nodiscard]] base::Result<std::unique_ptr<base::Reader>> OpenEntry(const std::string& path);

// Removes every entry of `folder` except `keep` and temporary files; an absent folder is
// no failure.
[[nodiscard]] base::Result<> RemoveOtherEntries(const std::string& folder, std::string_view keep);

// Removes the path with everything below it; an absent path is no failure.
[[nodiscard]] base::Result<> RemoveAll(const std::string& path);

}  // namespace brendolax::cache::files
