// Downloads of sealed media from the service: one GET through the service client's
// HTTP client, at most one redirect followed by hand, the body held whole in memory.
//
// The redirect names a storage host of the service's choosing, so it is fetched
// outside the client's interceptor: it never carries the account's key, and it must be
// https unless the service itself is spoken to over plain http on this machine (a
// local development service). Only a 200 reply's body is returned, and only when it is
// exactly as long as its Content-Length and below kMaxDownloadBytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/api/api_client.h"
#include "core/api/http_client.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"

namespace brendolax::media_cache {

// The largest body held in memory: a medium's original included.
inline constexpr int64_t kMaxDownloadBytes = int64_t{1} << 30;

// Whether a reply to `address` may send the download on to `location`: an https one
// always, a plain http one only from a plain http address on a loopback host.
base::Result<> CheckRedirect(const std::string& address, const std::string& location);

// The body of the final reply to a download of `address`: only a 200 whose body is as
// long as its Content-Length says, and at most kMaxDownloadBytes.
base::Result<crypto::Bytes> DownloadedBody(const std::string& address,
                                           const api::HttpResponse& reply);

base::Result<crypto::Bytes> DownloadFile(const base::Context& ctx, const api::HttpClient& client,
                                         const std::string& address);

// The plain bytes of a representation: "/api/v1/media/url?id=<id>&rep=<name>" on the
// service, downloaded and decrypted with the medium's key.
base::Result<crypto::Bytes> DownloadMediaUrl(const base::Context& ctx, const api::ApiClient& client,
                                             uint64_t remote_id, std::string_view name,
                                             crypto::ByteView key);
// The plain bytes of segment `chunk` of a video representation: the same address with
// "&chunk=<chunk>" appended.
base::Result<crypto::Bytes> DownloadMediaUrlChunk(const base::Context& ctx,
                                                  const api::ApiClient& client, uint64_t remote_id,
                                                  std::string_view name, int64_t chunk,
                                                  crypto::ByteView key);

}  // namespace brendolax::media_cache
