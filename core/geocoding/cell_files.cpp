#include "core/geocoding/cell_files.h"

#include "core/base/format.h"
#include "core/geocoding/cache_files.h"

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
  return FileExists(path) || KnownMissing(path);
}

bool CellFiles::KnownMissing(const std::string& path) const {
  std::lock_guard lock(missing_mu_);
  return missing_.contains(path);
}

base::Result<> CellFiles::Load(const base::Context& ctx, std::string_view geohash,
                               std::string_view name,
                               const std::function<base::Result<>(std::string_view)>& accept,
                               const CellFileErrors& errors) const {
  const std::string path = Path(geohash, name);
  auto cached = ReadFileIfExists(path);
  if (!cached) return errors.read(cached.error());
  if (*cached) {
    if (accept(**cached)) return base::Ok();
    // Left by an older version or damaged on disk: replace it.
    RemoveFile(path);
  }
  return Download(ctx, geohash, name, accept, errors);
}

base::Result<> CellFiles::Download(const base::Context& ctx, std::string_view geohash,
                                   std::string_view name,
                                   const std::function<base::Result<>(std::string_view)>& accept,
                                   const CellFileErrors& errors) const {
  const std::string path = Path(geohash, name);
  if (KnownMissing(path)) return errors.status(kStatusNotFound);
  auto response = client_->Get(ctx, Url(geohash, name));
  if (!response) return errors.fetch(response.error());
  if (response->status != kStatusOk) {
    if (response->status == kStatusNotFound) {
      std::lock_guard lock(missing_mu_);
      missing_.insert(path);
    }
    return errors.status(response->status);
  }
  BX_TRY(accept(response->body));
  if (auto made = CreateFolders(base::Sprintf("%s/%s", directory_, geohash)); !made) {
    return errors.create_folder(made.error());
  }
  if (auto written = WriteFileAtomically(path, response->body); !written) {
    return errors.write(written.error());
  }
  return base::Ok();
}

}  // namespace brendolax::geocoding
