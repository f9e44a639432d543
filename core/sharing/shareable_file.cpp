/*
 * Turns a medium id and a representation name into a path that can be shared, with its size and a
 * flag saying whether Finish must delete it. Get looks the medium up, lets stale local references
 * be cleared, then branches on the type. Photos use the thumbnail path in place when it can be
 * read and fall back to copying the local original; videos are always written out anew. Both kinds
 * of copy first reserve a name through CopyPath and then fill that file, and a failure after that
 * point removes it again.
 */
#include "core/sharing/shareable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/base/format.h"
#include "core/base/scope_exit.h"
#include "core/library/media_addresses.h"
#include "core/utils/run/timing.h"
#include "core/utils/text/file_name.h"

namespace brendolax::sharing {
namespace fs = std::filesystem;

namespace {

// Takes the error number as an argument so that callers read errno at once, before building the
// message or logging can change it.
base::Error SystemError(std::string_view what, const std::string &path, int err) {
  return base::Error(base::Sprintf("%s %s: %s", what, path, std::strerror(err)));
}

// Writes everything `reader` yields into the file reserved for it, which only
// the owner may read; a partly written file is removed.
base::Result<> WritePrivateCopy(base::Reader &reader, const std::string &path,
                                const base::Logger &logger, int64_t media_id) {
  // There is no O_CREAT, because CopyPath has already created the file with mode 0600; if it has
  // vanished, this fails instead of making one with other permissions. O_NOFOLLOW refuses a
  // symbolic link put in its place.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    base::Error err = SystemError("create", path, errno);
    logger.Error("GetShareableFile create targetFile failed", "mediaId", media_id, "targetFile",
                 path, "err", err);
    return err;
  }
  // Holds the first read or write error; both loops stop on it, so closing, unlinking and logging
  // happen in one place below.
  std::optional<base::Error> failure;
  std::array<uint8_t, 64 * 1024> buffer;
  while (!failure) {
    base::Result<size_t> n = reader.Read(buffer);
    if (!n) {
      failure = n.error();
      break;
    }
    // A read of zero bytes marks the end of the input.
    if (*n == 0) break;
    // write may take less than it was offered. If 65536 bytes were read and 40000 written, the
    // next round starts at offset 40000 with 25536 left.
    for (size_t done = 0; done < *n && !failure;) {
      const ssize_t w = ::write(fd, buffer.data() + done, *n - done);
      // A signal interrupted the call before anything was written, so the same bytes are offered
      // again.
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        failure = SystemError("write", path, errno);
      else
        done += static_cast<size_t>(w);
    }
  }
  if (failure) {
    ::close(fd);
    ::unlink(path.c_str());
    logger.Error("GetShareableFile copy targetFile failed", "mediaId", media_id, "targetFile", path,
                 "err", *failure);
    return *failure;
  }
  // Some file systems report a failed write only at close, so the copy counts as complete only
  // once this succeeds.
  if (::close(fd) != 0) {
    base::Error err = SystemError("close", path, errno);
    ::unlink(path.c_str());
    logger.Error("GetShareableFile close targetFile failed", "mediaId", media_id, "targetFile",
                 path, "err", err);
    return err;
  }
  return base::Ok();
}

// Errors are dropped: this runs as cleanup, where the caller already has its own result to return.
// A file that is already gone, as after WritePrivateCopy has unlinked it, is no error either.
void RemoveCopy(const std::string &path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The most names tried for one copy before giving up.
constexpr int kCopyNameTries = 100;

}  // namespace

void ShareableFile::Finish() {
  if (should_delete_) RemoveCopy(Path);
}

base::Result<ShareableFile> ShareableFiles::GetShareableFile(int64_t media_id,
                                                             std::string_view rep) {
  parts_.logger.Debug("called GetShareableFile", "mediaId", media_id, "rep", rep);
  return utils::MeasureDurationV(parts_.logger, "GetShareableFile",
                                 [&] { return Get(media_id, rep); });
}

base::Result<ShareableFile> ShareableFiles::Get(int64_t media_id, std::string_view rep) {
  const base::Context ctx;
  std::optional<db::Medium> medium = parts_.repo.FindMediaById(ctx, media_id);
  if (!medium) {
    parts_.logger.Error("GetShareableFile invalid mediaId", "mediaId", media_id);
    return base::Errorf("invalid mediaID: %d", media_id);
  }
  library::MediaAddresses addresses(parts_, media_);
  // Must come before the branch on type: the call receives the record by pointer and may change
  // it, and Photo later decides by its local_reference. Only failure matters here; the returned
  // address is not used.
  if (auto url = addresses.ReceiveLocalUrlAndClearStaleReference(ctx, &*medium); !url) {
    parts_.logger.Error("GetShareableFile failed to clear stale local reference", "mediaId",
                        media_id, "err", url.error());
    return url.error();
  }
  // Types 0 and 2 take the same path; a type other than 0, 1 or 2 is refused before a file is
  // touched.
  switch (medium->type) {
    case 0:
    case 2:
      return Photo(*medium, rep);
    case 1:
      return Video(*medium, rep);
    default:
      parts_.logger.Error("GetShareableFile invalid mediaType", "mediaType", medium->type);
      return base::Errorf("invalid mediaType: %d", medium->type);
  }
}

base::Result<ShareableFile> ShareableFiles::Photo(const db::Medium &medium, std::string_view rep) {
  const std::optional<std::string> path =
      media_.thumbnails.GetThumbnailPath(base::Context(), medium.id, rep);
  if (!path || path->empty()) {
    parts_.logger.Error("GetShareableFile invalid thumbnailPath", "mediaId", medium.id, "rep", rep);
    return base::Errorf("invalid thumbnailPath: %s", rep);
  }
  std::error_code ec;
  const uintmax_t size = fs::file_size(*path, ec);
  // The existing file is handed out itself, so the flag is false and Finish leaves it in place.
  if (!ec) return ShareableFile(*path, static_cast<int64_t>(size), false);

  const base::Error missing(base::Sprintf("stat %s: %s", *path, ec.message()));
  parts_.logger.Info(
      "GetShareableFile thumbnail not found, might be "
      "iOS/Android local reference",
      "mediaId", medium.id, "rep", rep, "thumbPath", *path, "err", missing);
  // A content URI is not a file system path, so the size query above fails for it and the provider
  // is asked instead. This is tested before local_reference, so such a URI is passed on as it is
  // and not copied.
  if (path->starts_with("content://")) {
    auto content_size = media_.provider.GetOriginalSize(*path);
    if (!content_size)
      return base::Errorf("could not get size of content URI: %w", content_size.error());
    return ShareableFile(*path, *content_size, false);
  }
  // With no local original there is nothing to copy, so the error from the size query becomes the
  // result.
  if (!medium.local_reference) {
    parts_.logger.Error("GetShareableFile targetFile stat failed", "err", missing);
    return missing;
  }
  return CopyOriginal(medium);
}

// Needs medium.local_reference to be set, which Photo checks before calling.
base::Result<ShareableFile> ShareableFiles::CopyOriginal(const db::Medium &medium) {
  auto reader = media_.provider.GetOriginalReader(*medium.local_reference);
  if (!reader) {
    parts_.logger.Error("GetShareableFile GetOriginalReader failed", "mediaId", medium.id, "err",
                        reader.error());
    return reader.error();
  }
  // Covers every return from here on, including a failed CopyPath. The size in the last return is
  // read before this runs, while the reader is still open.
  const base::ScopeExit release([&r = **reader] {
    (void)r.Release();
    (void)r.Close();
  });
  const std::string target = BX_TRY(CopyPath(medium));
  if (auto written = WritePrivateCopy(**reader, target, parts_.logger, medium.id); !written) {
    RemoveCopy(target);
    return written.error();
  }
  return ShareableFile(target, (*reader)->Size(), true);
}

base::Result<ShareableFile> ShareableFiles::Video(const db::Medium &medium, std::string_view rep) {
  // The writer is given a path where an empty file already exists, so it has to open that file
  // rather than insist on creating it.
  const std::string target = BX_TRY(CopyPath(medium));
  std::error_code ec;
  if (auto written = write_video_(base::Context(), medium, rep, target); !written) {
    // Nothing of a partial copy may outlive a failed share.
    RemoveCopy(target);
    parts_.logger.Error("GetShareableFile GetVideoRepresentationPath failed", "mediaId", medium.id,
                        "rep", rep, "err", written.error());
    return written.error();
  }
  // The writer creates its file for everyone; only the owner may read a
  // decrypted copy.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, ec);
  // The size is asked for only if the permissions were set, since a successful call would clear ec
  // and hide that failure. Either error ends in the branch below, which removes the copy.
  const uintmax_t size = ec ? 0 : fs::file_size(target, ec);
  if (ec) {
    base::Error err(base::Sprintf("stat %s: %s", target, ec.message()));
    RemoveCopy(target);
    parts_.logger.Error("GetShareableFile targetFile stat failed", "mediaId", medium.id, "rep", rep,
                        "err", err);
    return err;
  }
  return ShareableFile(target, static_cast<int64_t>(size), true);
}

base::Result<std::string> ShareableFiles::CopyPath(const db::Medium &medium) {
  const fs::path folder = fs::path(cache_dir_) / kShareFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Set on each call, not just on creation, because create_directories accepts an existing folder
  // whatever its mode.
  if (!ec) fs::permissions(folder, fs::perms::owner_all, ec);
  if (ec) {
    base::Error err(base::Sprintf("create %s: %s", folder.string(), ec.message()));
    parts_.logger.Error("GetShareableFile create targetFile failed", "mediaId", medium.id,
                        "targetFile", folder.string(), "err", err);
    return err;
  }
  // The name is reserved by creating the file exclusively: two preparations of
  // one medium at once each write, hand out and remove a file of their own. The
  // medium's name is kept; a name taken gets a number.
  const std::string name = utils::SanitizeFileName(medium.file_name);
  // For medium 7 with the cleaned name "a.jpg" the tries are "7-a.jpg", "7-2-a.jpg", "7-3-a.jpg"
  // and so on up to "7-100-a.jpg".
  for (int n = 1; n <= kCopyNameTries; ++n) {
    const std::string path = (folder / (n == 1 ? base::Sprintf("%d-%s", medium.id, name)
                                               : base::Sprintf("%d-%d-%s", medium.id, n, name)))
                                 .string();
    // O_EXCL makes the check for a free name and its creation one step, so two threads or
    // processes cannot both get the same path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      // Closing the descriptor does not give up the name: the empty file stays and holds it until
      // the copy is removed.
      return path;
    }
    // Only a taken name is worth another number; an error such as a full disk would meet the next
    // name too, so it ends the search.
    if (errno == EEXIST) continue;
    base::Error err = SystemError("create", path, errno);
    parts_.logger.Error("GetShareableFile create targetFile failed", "mediaId", medium.id,
                        "targetFile", path, "err", err);
    return err;
  }
  base::Error err(
      base::Sprintf("create %s: every name for medium %d is taken", folder.string(), medium.id));
  parts_.logger.Error("GetShareableFile create targetFile failed", "mediaId", medium.id,
                      "targetFile", folder.string(), "err", err);
  return err;
}

}  // namespace brendolax::sharing
