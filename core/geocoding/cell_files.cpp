/*
 * Serves one cell file from disk or, when no file is there, from the endpoint, and has the
 * caller's accept callback judge the bytes before they count as good. Load tries the cached path
 * first and goes on to Download only when the file does not exist. The string built by Path is
 * also the key of the failure map, which Download fills and which Known and Download consult under
 * the mutex. The map lives in memory only, so a new object starts with no remembered failures.
 */
#include "core/geocoding/cell_files.h"

#include "core/base/format.h"
#include "core/geocoding/cache_files.h"
#include "core/geocoding/retrievers.h"

namespace brendolax::geocoding {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusNotFound = 404;

}  // namespace

CellFiles::CellFiles(std::string directory, std::string remote_base_url,
                     std::shared_ptr<const TileClient> client)
    : directory_(std::move(directory)),
      remote_base_url_(std::move(remote_base_url)),
      client_(std::move(client)) {}

std::string CellFiles::Path(std::string_view geohash, std::string_view name) const {
  return base::Sprintf("%s/%s/%s", directory_, geohash, name);
}

std::string CellFiles::Url(std::string_view geohash, std::string_view name) const {
  return base::Sprintf("%s/geodata/v1/%s/%s", remote_base_url_, geohash, name);
}

bool CellFiles::Known(std::string_view geohash, std::string_view name) const {
  const std::string path = Path(geohash, name);
  // True does not promise that Load will succeed: a damaged cached file counts as known until Load
  // removes it.
  return FileExists(path) || KnownFailure(path) || client_->Unreachable();
}

std::optional<base::Error> CellFiles::KnownFailure(const std::string& path) const {
  std::lock_guard lock(failed_mu_);
  const auto it = failed_.find(path);
  if (it == failed_.end()) return std::nullopt;
  // The error is copied out while the lock is held, so a later replacement of the entry cannot
  // change it under the caller.
  return it->second;
}

void CellFiles::RememberFailure(const std::string& path, const base::Error& error) const {
  std::lock_guard lock(failed_mu_);
  failed_.insert_or_assign(path, error);
}

base::Result<> CellFiles::Load(const base::Context& ctx, std::string_view geohash,
                               std::string_view name,
                               const std::function<base::Result<>(std::string_view)>& accept,
                               const CellFileErrors& errors) const {
  const std::string path = Path(geohash, name);
  auto cached = ReadFileIfExists(path);
  if (!cached) return errors.read(cached.error());
  // Tests whether a file was found, not whether it has bytes: an empty file still goes to accept.
  if (*cached) {
    auto accepted = accept(**cached);
    if (accepted) return base::Ok();
    // Left by an older version or damaged on disk: it goes, and its new request is the
    // caller's, who hides it among decoys as it would the first one.
    RemoveFile(path);
    return base::Error::Wrap(
        base::Sprintf("%s: %s", ErrCachedFileDamaged().Message(), accepted.error().Message()),
        ErrCachedFileDamaged());
  }
  return Download(ctx, geohash, name, accept, errors);
}

base::Result<> CellFiles::Download(const base::Context& ctx, std::string_view geohash,
                                   std::string_view name,
                                   const std::function<base::Result<>(std::string_view)>& accept,
                                   const CellFileErrors& errors) const {
  const std::string path = Path(geohash, name);
  if (std::optional<base::Error> failed = KnownFailure(path)) return *failed;
  auto response = client_->Get(ctx, Url(geohash, name));
  if (!response) return errors.fetch(response.error());
  if (response->status != kStatusOk) {
    base::Error status = errors.status(response->status);
    // Only a 404 is kept. Another status, such as 500, leaves no entry, so a later call may ask
    // again.
    if (response->status == kStatusNotFound) RememberFailure(path, status);
    return status;
  }
  // The endpoint's bytes will not change within the run: asking again would only single
  // the cell out, with a new decoy batch each time.
  if (auto accepted = accept(response->body); !accepted) {
    RememberFailure(path, accepted.error());
    return accepted.error();
  }
  // The folder is made only once the body was accepted, so a failed download leaves no empty cell
  // folder behind.
  if (auto made = CreateFolders(base::Sprintf("%s/%s", directory_, geohash)); !made) {
    return errors.create_folder(made.error());
  }
  // accept has already run here, yet a failed write still fails the call; it is not remembered.
  if (auto written = WriteFileAtomically(path, response->body); !written) {
    return errors.write(written.error());
  }
  return base::Ok();
}

}  // namespace brendolax::geocoding
