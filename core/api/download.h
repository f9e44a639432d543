// Downloads of the files the service hands out (originals, representations, the
// segments of a video): one GET through the service client's HTTP client, at most one
// redirect followed by hand, the body read into one buffer, with progress reports.
//
// The redirect names a storage host of the service's choosing: its Location is read
// against the address asked for, and only https is followed (plain http only from a
// service on this machine to this machine, as a local development service and its
// storage speak). The client sends the account's key to the service's own origin only,
// so no storage host ever sees it.
//
// A 200 reply's body is taken whole: exactly as long as its Content-Length, or, sent in
// chunks without one, up to the chunk that ends it; never more than kMaxDownloadBytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/api/api_client.h"
#include "core/api/http_client.h"
#include "core/api/id.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"
#include "core/progress/updater.h"

namespace brendolax::api {

// The largest body held in memory, a medium's original included.
inline constexpr int64_t kMaxDownloadBytes = int64_t{1} << 30;
// Progress is told after every step of this many bytes that did not end a body of known
// length.
inline constexpr int64_t kDownloadProgressStep = 512;

// Where a reply to `address` with this Location sends the request next, when it may:
// an https address always, a plain http one only from a plain http address on this
// machine to this machine. Anything else is refused ("refusing redirect to %s: not
// https"), so an https download never goes on in the clear.
base::Result<std::string> RedirectTarget(std::string_view address, std::string_view location);

// The body of the 200 reply to `address`, after at most one redirect.
base::Result<crypto::Bytes> DownloadFile(const base::Context& ctx, const HttpClient& client,
                                         const std::string& address,
                                         progress::Updater& progress = progress::NoProgress());

// The bytes of the file at `address` (a path on the service, or wherever it redirects),
// opened with the medium key.
base::Result<crypto::Bytes> DownloadAndOpen(const base::Context& ctx, const ApiClient& client,
                                            const std::string& address, crypto::ByteView key,
                                            progress::Updater& progress = progress::NoProgress());
// The opened bytes of a representation ("/api/v1/media/url?id=..&rep=..").
base::Result<crypto::Bytes> DownloadMediaUrl(const base::Context& ctx, const ApiClient& client,
                                             ID id, std::string_view rep, crypto::ByteView key,
                                             progress::Updater& progress = progress::NoProgress());
// The opened bytes of one chunk of a video representation ("&chunk=.." added).
base::Result<crypto::Bytes> DownloadMediaUrlChunk(
    const base::Context& ctx, const ApiClient& client, ID id, std::string_view rep,
    std::string_view chunk, crypto::ByteView key,
    progress::Updater& progress = progress::NoProgress());

}  // namespace brendolax::api
