/*
 * Fetches sealed media over HTTP and decrypts it with the caller's key. A download starts with a
 * GET through the service client; a 302 leads to one further exchange made apart from that client.
 * Whichever reply is final goes through the same status, size and length checks before its body is
 * handed to decryption. Nothing is streamed, so a caller gets either the whole plain medium or an
 * error.
 */
#include "core/media_cache/download.h"

#include <charconv>

#include "core/api/curl_exchange.h"
#include "core/api/url.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"

namespace brendolax::media_cache {

using base::Errorf;
using base::Result;

namespace {

constexpr int kStatusFound = 302;
constexpr int kStatusOk = 200;

api::HttpRequest Get(const std::string& address) {
  api::HttpRequest request;
  request.url = address;
  // One byte over the limit tells a body at the limit from a longer one.
  request.max_body_bytes = static_cast<size_t>(kMaxDownloadBytes) + 1;
  return request;
}

// The storage host of a redirect gets a request of its own, without the client's key.
Result<api::HttpResponse> FollowRedirect(const base::Context& ctx, const api::HttpClient& client,
                                         const std::string& address,
                                         const api::HttpResponse& reply) {
  const auto location = api::FindHeader(reply.headers, "Location");
  if (!location) return base::Error("redirect without a Location header");
  // This must come before the exchange, so that a refused target is never contacted.
  BX_TRY(CheckRedirect(address, *location));
  return api::PerformExchange(ctx, Get(*location), client.timeout());
}

// The whole header must be a decimal number that fits int64_t: "4" gives 4, while "4x", an empty
// value and an overflowing one are errors.
Result<int64_t> ContentLength(const api::HttpResponse& reply) {
  const auto header = api::FindHeader(reply.headers, "Content-Length");
  if (!header)
    return Errorf("failed to parse Content-Length header: %w", base::Error("missing header"));
  int64_t length = 0;
  const auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), length);
  // from_chars stops at the first non-digit without an error, so the end pointer is what catches
  // "4x".
  if (ec != std::errc() || end != header->data() + header->size()) {
    return Errorf("failed to parse Content-Length header: %w",
                  base::Errorf("invalid value %q", *header));
  }
  return length;
}

}  // namespace

// The target is parsed first, so a relative Location such as "/b" fails here. The source address
// matters only when the target is not https.
Result<> CheckRedirect(const std::string& address, const std::string& location) {
  const api::Origin to = BX_TRY(api::OriginOf(location));
  if (to.scheme == "https") return base::Ok();
  const api::Origin from = BX_TRY(api::OriginOf(address));
  if (to.scheme == "http" && from.scheme == "http" && api::IsLoopbackHost(from.host)) {
    return base::Ok();
  }
  return Errorf("refusing redirect to %s: not https", api::RedactUrl(location));
}

Result<crypto::Bytes> DownloadFile(const base::Context& ctx, const api::HttpClient& client,
                                   const std::string& address) {
  api::HttpResponse reply = BX_TRY(client.Do(ctx, Get(address)));
  if (reply.status == kStatusFound) {
    auto redirected = FollowRedirect(ctx, client, address, reply);
    if (!redirected)
      return Errorf("failed to download %s: %w", api::RedactUrl(address), redirected.error());
    // The second reply is not examined for another redirect: a further 302 fails the status check
    // in DownloadedBody.
    reply = std::move(*redirected);
  }
  return DownloadedBody(address, reply);
}

Result<crypto::Bytes> DownloadedBody(const std::string& address, const api::HttpResponse& reply) {
  // The status comes first, so an error page is reported by its code and not by its length; 206
  // fails too, as its body may be only part of the medium.
  if (reply.status != kStatusOk) {
    return Errorf("failed to download %s: %w", api::RedactUrl(address),
                  base::Errorf("bad status code: %d", reply.status));
  }
  const int64_t length = BX_TRY(ContentLength(reply));
  const auto size = static_cast<int64_t>(reply.body.size());
  // Checked before the declared length, so an oversized body is reported as such even when the two
  // lengths also differ.
  if (size > kMaxDownloadBytes) {
    return Errorf("failed to download %s: body over %d bytes", api::RedactUrl(address),
                  kMaxDownloadBytes);
  }
  // Differs both for a body cut short and for one longer than declared; a negative Content-Length
  // can never match.
  if (size != length) {
    return Errorf("failed to download %s: body of %d bytes for Content-Length %d",
                  api::RedactUrl(address), size, length);
  }
  return crypto::ToBytes(reply.body);
}

namespace {

// The checks in DownloadFile run before decryption, so a truncated download shows up as a length
// error and not as a decryption failure.
Result<crypto::Bytes> DownloadAndOpen(const base::Context& ctx, const api::ApiClient& client,
                                      const std::string& address, crypto::ByteView key) {
  const crypto::Bytes sealed = BX_TRY(DownloadFile(ctx, client.GetHttpClient(), address));
  auto plain = crypto::Decrypt(sealed, key);
  if (!plain)
    return Errorf("failed to decrypt %s (size %d): %w", address, sealed.size(), plain.error());
  return plain;
}

}  // namespace

Result<crypto::Bytes> DownloadMediaUrl(const base::Context& ctx, const api::ApiClient& client,
                                       uint64_t remote_id, std::string_view name,
                                       crypto::ByteView key) {
  const std::string address =
      base::Sprintf("%s/api/v1/media/url?id=%d&rep=%s", client.GetBaseUrl(), remote_id, name);
  return DownloadAndOpen(ctx, client, address, key);
}

Result<crypto::Bytes> DownloadMediaUrlChunk(const base::Context& ctx, const api::ApiClient& client,
                                            uint64_t remote_id, std::string_view name,
                                            int64_t chunk, crypto::ByteView key) {
  const std::string address = base::Sprintf("%s/api/v1/media/url?id=%d&rep=%s&chunk=%d",
                                            client.GetBaseUrl(), remote_id, name, chunk);
  return DownloadAndOpen(ctx, client, address, key);
}

}  // namespace brendolax::media_cache
