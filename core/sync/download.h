// Downloads of media files from the service: one GET of the service's address, at most
// one redirect followed by hand, the body read into one buffer of the length its reply
// announces, with progress reports, and opened with the medium key.
//
// The redirect names a storage host of the service's choosing: its Location is read
// against the address asked for, and only https is followed (plain http only from a
// service on this machine to this machine). The service's client sends the account's
// key to the service's own origin only, so no other host ever sees it.
//
// A file written to disk goes to a temporary file beside the target and is renamed onto
// it once complete: a failure at any point leaves whatever was at the target.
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
#include "core/db/queries/medium.h"
#include "core/progress/updater.h"

namespace brendolax::sync {

// The largest body held in memory, a medium's original included.
inline constexpr int64_t kMaxDownloadBytes = int64_t{1} << 30;
// Progress is told after every step of this many bytes that did not end the body.
inline constexpr int64_t kDownloadProgressStep = 512;

// The body of a 200 reply to `address`, exactly as long as its Content-Length.
base::Result<crypto::Bytes> DownloadFile(const base::Context& ctx, const api::HttpClient& client,
                                         const std::string& address, progress::Updater& progress);

// The opened bytes of a representation ("/api/v1/media/url?id=..&rep=..").
base::Result<crypto::Bytes> DownloadMediaUrl(const base::Context& ctx, const api::ApiClient& client,
                                             api::ID id, std::string_view rep, crypto::ByteView key,
                                             progress::Updater& progress);
// The opened bytes of one chunk of a video representation ("&chunk=.." added).
base::Result<crypto::Bytes> DownloadMediaUrlChunk(const base::Context& ctx,
                                                  const api::ApiClient& client, api::ID id,
                                                  std::string_view rep, std::string_view chunk,
                                                  crypto::ByteView key,
                                                  progress::Updater& progress);

// The medium's file as it was imported, at `target`: a photo's "orig", a video's joined
// from the segments of its playlist. Returns `target`.
base::Result<std::string> DownloadOriginalMedia(const base::Context& ctx, const db::Medium& medium,
                                                const api::ApiClient& client,
                                                const std::string& target,
                                                progress::Updater& progress);
// The video part of a live photo ("live_orig") at `target`. Returns `target`.
base::Result<std::string> DownloadLivePhotoVideoSidecar(const base::Context& ctx,
                                                        const db::Medium& medium,
                                                        const api::ApiClient& client,
                                                        const std::string& target,
                                                        progress::Updater& progress);

}  // namespace brendolax::sync
