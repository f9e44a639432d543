// Where a file that holds a representation of a medium lies, whether the medium is on
// this machine, only on the service, or both: the on-disk cache first, then a render
// from the local original, then a download from the service. Face thumbnails are cut
// from such a file and cached; a video representation is assembled from the service's
// HLS playlist into one file.
//
// The provider keeps no state and takes no lock: it is called from the cache worker's
// threads, the indexers and the local web service at once. Two calls for one key may
// both fetch it; the later store replaces the earlier.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/api/api_client.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/cache/access_cache.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/repo.h"
#include "core/platform/provider/provider.h"

namespace brendolax::media_cache {

// The seam through which the indexers and the local web service hold the provider.
class ThumbnailProvider {
 public:
  virtual ~ThumbnailProvider() = default;
  // The path of a JPEG crop around the face, cut from representation `rep` of the
  // face's medium and cached under the face's id.
  virtual base::Result<std::optional<std::string>> GetFaceThumbnailPath(const base::Context& ctx,
                                                                        int64_t face_id,
                                                                        std::string_view rep) = 0;
  // The path of a plain file holding representation `rep` (one of the six names) of
  // the medium, or none; failures are logged, never returned.
  virtual std::optional<std::string> GetThumbnailPath(const base::Context& ctx, int64_t id,
                                                      std::string_view rep) = 0;
};

class ThumbnailCacheProvider final : public ThumbnailProvider {
 public:
  // "offline" from `connection_type` keeps every request away from the service.
  using ConnectionType = std::function<std::string()>;

  ThumbnailCacheProvider(std::shared_ptr<cache::AccessCache> cache, std::shared_ptr<db::Repo> repo,
                         std::shared_ptr<api::ApiClient> api_client,
                         std::shared_ptr<platform::Provider> media_provider,
                         ConnectionType connection_type, const base::Logger& logger);

  base::Result<std::optional<std::string>> GetFaceThumbnailPath(const base::Context& ctx,
                                                                int64_t face_id,
                                                                std::string_view rep) override;
  std::optional<std::string> GetThumbnailPath(const base::Context& ctx, int64_t id,
                                              std::string_view rep) override;

  // Writes representation `rep` of the medium, downloaded segment by segment from the
  // service's playlist and decrypted, into `target_path` (mode 0666 before the
  // file-creation mask). It is written aside and renamed into place when complete: a
  // failure leaves the target as it was.
  base::Result<> GetVideoRepresentationPath(const base::Context& ctx, const db::Medium& medium,
                                            std::string_view rep, const std::string& target_path);

 private:
  std::optional<std::string> LocalRepresentation(const base::Context& ctx, const db::Medium& medium,
                                                 std::string_view rep, std::string_view debug_line,
                                                 std::string_view warn_line);
  std::optional<std::string> DownloadRepresentation(const base::Context& ctx,
                                                    const db::Medium& medium, std::string_view rep,
                                                    const cache::Key& key);

  std::shared_ptr<cache::AccessCache> cache_;
  std::shared_ptr<db::Repo> repo_;
  std::shared_ptr<api::ApiClient> api_client_;
  std::shared_ptr<platform::Provider> media_provider_;
  ConnectionType connection_type_;
  base::Logger logger_;
};

}  // namespace brendolax::media_cache
