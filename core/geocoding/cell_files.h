// The files kept per geohash cell (a tile, name files) and how one is obtained: from the
// cache folder, else from the tile endpoint.
//
// Cached:   "<directory>/<geohash>/<name>"
// Endpoint: "<base address>/geodata/v1/<geohash>/<name>"
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/geocoding/tile_client.h"

namespace brendolax::geocoding {

// How the failure of each step reads for one kind of file.
struct CellFileErrors {
  std::function<base::Error(base::Error)> read;           // the cached file cannot be read
  std::function<base::Error(base::Error)> fetch;          // the request failed in transport
  std::function<base::Error(int status)> status;          // any status but 200
  std::function<base::Error(base::Error)> create_folder;  // the cell folder cannot be made
  std::function<base::Error(base::Error)> write;          // the file cannot be written
};

class CellFiles {
 public:
  CellFiles(std::string directory, std::string remote_base_url,
            std::shared_ptr<const TileClient> client);

  std::string Path(std::string_view geohash, std::string_view name) const;
  std::string Url(std::string_view geohash, std::string_view name) const;

  // True when the file is cached, or failed for good earlier in the life of this object
  // (the endpoint answered 404, or a body that does not decode), or the endpoint cannot
  // be reached just now: either way no request is needed.
  bool Known(std::string_view geohash, std::string_view name) const;

  // Obtains the file's bytes and hands them to `accept`, which decodes and keeps them;
  // its error comes back unchanged. Downloaded bytes are written only after `accept`
  // took them, so a body that does not decode is never cached. A 404 and a body that
  // does not decode are remembered and answered without asking again, so repeated
  // calls never single out a cell at the endpoint. A cached file that `accept` refuses
  // is deleted and the call fails with ErrCachedFileDamaged, leaving the new request to
  // a caller that can hide it. `geohash` and `name` must be safe path segments (checked
  // by the caller).
  base::Result<> Load(const base::Context& ctx, std::string_view geohash, std::string_view name,
                      const std::function<base::Result<>(std::string_view)>& accept,
                      const CellFileErrors& errors) const;

 private:
  base::Result<> Download(const base::Context& ctx, std::string_view geohash, std::string_view name,
                          const std::function<base::Result<>(std::string_view)>& accept,
                          const CellFileErrors& errors) const;
  std::optional<base::Error> KnownFailure(const std::string& path) const;
  void RememberFailure(const std::string& path, const base::Error& error) const;

  std::string directory_;
  std::string remote_base_url_;
  std::shared_ptr<const TileClient> client_;
  mutable std::mutex failed_mu_;
  // Paths the endpoint answered 404 for or served undecodable bytes at, with the error.
  mutable std::unordered_map<std::string, base::Error> failed_;
};

}  // namespace brendolax::geocoding
