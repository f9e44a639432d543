/*
 * Tells from stat alone whether a file is still the one seen earlier. Both checks go through
 * ReadFileState, which looks the path up anew, so a file put in another's place can be noticed as
 * well as one written to. SettledFileState compares with a state taken moments ago,
 * ChangedSinceImport with what the medium's row and metadata record hold.
 */
#include "core/upload/file_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/base/format.h"
#include "core/upload/upload_errors.h"
#include "core/utils/path_error.h"

namespace brendolax::upload {

namespace {

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

base::Result<FileState> ReadFileState(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return utils::PathError("stat", path, errno);
  return FileState{.size = static_cast<int64_t>(st.st_size),
                   .modified_ns = Nanoseconds(st.st_mtim),
                   .changed_ns = Nanoseconds(st.st_ctim)};
}

base::Result<FileState> SettledFileState(const base::Context& ctx, const std::string& path,
                                         const FileState& opened, base::Clock& clock) {
  const base::Duration age(clock.Now().UnixNano() - opened.changed_ns);
  if (age >= kFileSettleTime || age <= -kFileSettleTime) return opened;
  // A change 0.5 s old sleeps another 1.5 s; one dated 1 s ahead of the clock counts as age zero
  // and sleeps the full 2 s, not 3.
  clock.Sleep(kFileSettleTime - std::max(age, base::Duration::zero()));
  if (std::optional<base::Error> ended = ctx.Err()) return *ended;
  // Equality covers the change time too, so even a chmod during the wait fails here.
  if (BX_TRY(ReadFileState(path)) != opened) {
    return base::Errorf("%s is still being written: %w", path, ErrFileChanged());
  }
  return opened;
}

base::Result<bool> ChangedSinceImport(const db::Medium& medium) {
  if (!medium.local_mtime_ns || !medium.local_reference) return false;
  const std::optional<api::MediaMetaData> record = BX_TRY(medium.GetMetaData());
  if (!record) return false;
  const FileState now = BX_TRY(ReadFileState(*medium.local_reference));
  // The record keeps the low 32 bits of the size.
  return static_cast<uint32_t>(now.size) != record->file_size ||
         now.modified_ns != *medium.local_mtime_ns;
}

}  // namespace brendolax::upload
