// A video representation assembled from the service's HLS playlist: the init segment
// and every media segment, each downloaded, decrypted and appended before the next is
// fetched, give one playable fragmented-MP4 file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/media_cache/chunk_urls.h"
#include "core/media_cache/remote_id.h"
#include "core/media_cache/thumbnail_provider.h"

namespace brendolax::media_cache {

using base::Errorf;
using base::Result;

namespace {

// The target file, closed on every way out; a failed close is logged.
class TargetFile {
 public:
  TargetFile(int fd, const base::Logger& logger) : fd_(fd), logger_(logger) {}
  ~TargetFile() {
    if (::close(fd_) != 0)
      logger_.Error("failed to close file", "err", std::string(std::strerror(errno)));
  }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  Result<> Append(crypto::ByteView bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Error(std::strerror(errno));
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return base::Ok();
  }

 private:
  int fd_;
  const base::Logger& logger_;
};

}  // namespace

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

  const int fd = ::open(target_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Errorf("open %s: %s", target_path, std::strerror(errno));
  TargetFile file(fd, logger_);
  const api::HttpClient client = api_client_->GetHttpClient();
  const crypto::Bytes key = medium.key.value_or(crypto::Bytes{});
  for (const std::string& address : addresses) {
    auto sealed = DownloadFile(ctx, client, address);
    if (!sealed) return Errorf("cannot download file: %w", sealed.error());
    auto plain = crypto::Decrypt(*sealed, key);
    if (!plain) return Errorf("cannot decrypt file: %w", plain.error());
    if (auto written = file.Append(*plain); !written)
      return Errorf("cannot write file: %w", written.error());
  }
  return base::Ok();
}

}  // namespace brendolax::media_cache
