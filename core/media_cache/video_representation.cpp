// A video representation assembled from the service's HLS playlist: the init segment
// and every media segment, each downloaded, decrypted and appended before the next is
// fetched, give one playable fragmented-MP4 file.
#include "core/api/download.h"
#include "core/base/format.h"
#include "core/cache/cache_files.h"
#include "core/crypto/seal.h"
#include "core/media_cache/chunk_urls.h"
#include "core/media_cache/remote_id.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/utils/process/partial_file.h"

namespace brendolax::media_cache {

using base::Errorf;
using base::Result;

Result<> ThumbnailCacheProvider::GetVideoRepresentationPath(const base::Context& ctx,
                                                            const db::Medium& medium,
                                                            std::string_view rep,
                                                            const std::string& target_path) {
  if (!medium.remote_id) return Errorf("cannot find remote id: %d", medium.id);
  const uint64_t remote_id = BX_TRY(ParseRemoteId(*medium.remote_id));
  const std::string playlist =
      BX_TRY(api_client_->GetHLSRep(ctx, api::ID(static_cast<int64_t>(remote_id)), rep));
  auto chunks = ParseChunkUrls(playlist);
  if (!chunks) return Errorf("cannot parse chunk urls: %w", chunks.error());
  // Every address is checked before anything is fetched or written.
  const std::string base_url = api_client_->GetBaseUrl();
  std::vector<std::string> addresses;
  for (const std::string& chunk : *chunks) {
    auto address = ChunkAddress(base_url, chunk);
    if (!address) return Errorf("cannot parse chunk urls: %w", address.error());
    addresses.push_back(std::move(*address));
  }

  // Written aside: a failed assembly leaves whatever complete copy was at the target.
  cache::files::TempFile file = BX_TRY(cache::files::TempFile::CreateFor(target_path));
  const api::HttpClient client = api_client_->GetHttpClient();
  const crypto::Bytes key = medium.key.value_or(crypto::Bytes{});
  for (const std::string& address : addresses) {
    auto sealed = api::DownloadFile(ctx, client, address);
    if (!sealed) return Errorf("cannot download file: %w", sealed.error());
    auto plain = crypto::Decrypt(*sealed, key);
    if (!plain) return Errorf("cannot decrypt file: %w", plain.error());
    if (auto written = file.Write(*plain); !written)
      return Errorf("cannot write file: %w", written.error());
  }
  if (auto committed = file.CommitAs(target_path); !committed) {
    return Errorf("cannot write file: %w", committed.error());
  }
  utils::RemoveStalePartials(target_path);
  return base::Ok();
}

}  // namespace brendolax::media_cache
