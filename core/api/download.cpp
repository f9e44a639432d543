/*
 * Fetches a file over HTTP into one memory buffer and, for the calls that take a key, decrypts it.
 * The media calls build an address and hand it to DownloadAndOpen, which gets the sealed bytes
 * from DownloadFile and opens them once the transfer has ended. During a request, DownloadBody
 * hears the headers first, which decide whether and how much to keep, and then the body pieces.
 * DownloadFile checks the final status before it takes the buffer, so bytes leave it only for a
 * 200.
 */
#include "core/api/download.h"

#include <charconv>
#include <optional>

#include "core/api/ascii.h"
#include "core/api/url.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"

namespace brendolax::api {

using base::Errorf;
using base::Result;

namespace {

constexpr int kStatusOk = 200;
// Of the redirect statuses only this one is followed; a 301 or 307 ends as a bad status code.
constexpr int kStatusFound = 302;

Result<int64_t> ContentLength(const HttpHeaders& headers) {
  const auto header = FindHeader(headers, "Content-Length");
  if (!header) {
    return Errorf("failed to parse Content-Length header: %w", base::Error("missing header"));
  }
  int64_t length = -1;
  const auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), length);
  // from_chars stops at the first character it can't use, so the end check refuses values such as
  // "12, 12" instead of reading them as 12. "-5" parses in full and is refused by its sign.
  if (ec != std::errc() || end != header->data() + header->size() || length < 0) {
    return Errorf("failed to parse Content-Length header: %w",
                  base::Errorf("invalid value %q", *header));
  }
  return length;
}

// A body in chunks ends with a chunk of its own: the transfer fails when that is missing,
// so such a body is known whole without a Content-Length.
bool Chunked(const HttpHeaders& headers) {
  // The whole value is compared, so a list such as "gzip, chunked" doesn't count, and without a
  // Content-Length such a reply fails in OnHeaders.
  const auto coding = FindHeader(headers, "Transfer-Encoding");
  return coding && EqualFold(*coding, "chunked");
}

// The body of one reply as it arrives: a 200's announced length read from its headers,
// one buffer of that size, and a progress report after every step that did not reach
// the end. Other replies' bodies are not kept (their start becomes the error text).
class DownloadBody {
 public:
  explicit DownloadBody(progress::Updater& progress) : progress_(progress) {}

  Result<> OnHeaders(int status, const HttpHeaders& headers) {
    if (status != kStatusOk) return base::Ok();
    if (!FindHeader(headers, "Content-Length") && Chunked(headers)) {
      open_ = true;
      return base::Ok();
    }
    const int64_t length = BX_TRY(ContentLength(headers));
    // Checked before the reserve below, so an announced length can't cause an allocation above the
    // limit.
    if (length > kMaxDownloadBytes) {
      return Errorf("a body of %d bytes is over the limit of %d", length, kMaxDownloadBytes);
    }
    length_ = length;
    open_ = true;
    bytes_.reserve(static_cast<size_t>(length));
    return base::Ok();
  }

  Result<> Append(std::string_view piece) {
    if (!open_) return base::Ok();  // a reply other than 200, refused afterwards
    const auto before = static_cast<int64_t>(bytes_.size());
    const int64_t after = before + static_cast<int64_t>(piece.size());
    // Without a total there is no fraction to report, so this branch tells no progress and checks
    // the limit as the body grows.
    if (!length_) {
      if (after > kMaxDownloadBytes) {
        return Errorf("the body is longer than the limit of %d", kMaxDownloadBytes);
      }
      bytes_.insert(bytes_.end(), piece.begin(), piece.end());
      return base::Ok();
    }
    if (after > *length_) return Errorf("the body is longer than its Content-Length %d", *length_);
    bytes_.insert(bytes_.end(), piece.begin(), piece.end());
    // Every step boundary passed; the one at the end is not told.
    for (int64_t step = (before / kDownloadProgressStep + 1) * kDownloadProgressStep;
         step <= after && step < *length_; step += kDownloadProgressStep) {
      // With a length of 1300, 500 bytes held and a piece of 600, the steps 512 and 1024 are told,
      // as 512/1300 and 1024/1300; 1536 lies past the 1100 bytes now held.
      progress_.SetProgress(static_cast<double>(step) / static_cast<double>(*length_));
    }
    return base::Ok();
  }

  // The whole body of the 200 reply to `shown`.
  Result<crypto::Bytes> Take(const std::string& shown) {
    // Append has already refused a body that is too long, so this catches one that ended early.
    // The buffer is moved out, so call this once.
    if (length_ && static_cast<int64_t>(bytes_.size()) != *length_) {
      return Errorf("failed to download %s: %d of %d bytes received", shown, bytes_.size(),
                    *length_);
    }
    return std::move(bytes_);
  }

 private:
  progress::Updater& progress_;
  bool open_ = false;              // a 200 whose body is kept
  std::optional<int64_t> length_;  // its Content-Length; none for a body in chunks
  crypto::Bytes bytes_;
};

// Both callbacks hold `body` by reference, so it must outlive the request. Give each request a
// fresh one: nothing here resets the length or bytes of an earlier reply.
Result<HttpResponse> Get(const base::Context& ctx, const HttpClient& client,
                         const std::string& address, DownloadBody& body) {
  HttpRequest request;
  request.url = address;
  request.on_headers = [&body](int status, const HttpHeaders& headers) {
    return body.OnHeaders(status, headers);
  };
  request.body_sink = [&body](std::string_view piece) { return body.Append(piece); };
  return client.Do(ctx, std::move(request));
}

Result<std::string> FollowedLocation(const std::string& address, const HttpResponse& reply) {
  const auto location = FindHeader(reply.headers, "Location");
  if (!location) return base::Error("redirect without a Location header");
  return RedirectTarget(address, *location);
}

std::string MediaUrl(const ApiClient& client, ID id, std::string_view rep) {
  return client.GetBaseUrl() + "/api/v1/media/url?id=" + id.String() + "&rep=" + QueryEscape(rep);
}

}  // namespace

// The Location is resolved first, so a relative one such as "/files/a" takes its scheme and host
// from `address` before the check. Plain http passes only if both ends are http on loopback hosts;
// an https address redirected to http on this machine is refused.
Result<std::string> RedirectTarget(std::string_view address, std::string_view location) {
  std::string target = BX_TRY(ResolveReference(address, location));
  const Origin from = BX_TRY(OriginOf(address));
  const Origin to = BX_TRY(OriginOf(target));
  const bool local_http = from.scheme == "http" && to.scheme == "http" &&
                          IsLoopbackHost(from.host) && IsLoopbackHost(to.host);
  if (to.scheme != "https" && !local_http) {
    return Errorf("refusing redirect to %s: not https", RedactUrl(target));
  }
  return target;
}

Result<crypto::Bytes> DownloadFile(const base::Context& ctx, const HttpClient& client,
                                   const std::string& address, progress::Updater& progress) {
  const std::string shown = RedactUrl(address);
  // One body per request, so the length and progress of the second reply start from nothing.
  DownloadBody first(progress);
  DownloadBody redirected(progress);
  DownloadBody* body = &first;
  HttpResponse reply = BX_TRY(Get(ctx, client, address, first));
  if (reply.status == kStatusFound) {
    auto target = FollowedLocation(address, reply);
    if (!target) return Errorf("failed to download %s: %w", shown, target.error());
    // The second reply isn't examined for a Location: another 302 falls through to the status
    // check below and fails there, which limits the chain to one redirect.
    auto second = Get(ctx, client, *target, redirected);
    if (!second) return Errorf("failed to download %s: %w", shown, second.error());
    reply = *std::move(second);
    body = &redirected;
  }
  if (reply.status != kStatusOk) {
    return Errorf("failed to download %s: %w", shown,
                  base::Errorf("bad status code: %d", reply.status));
  }
  return body->Take(shown);
}

// The sealed file is complete in memory before decryption starts, and both buffers exist until
// this returns. The size in the error is that of the sealed bytes.
Result<crypto::Bytes> DownloadAndOpen(const base::Context& ctx, const ApiClient& client,
                                      const std::string& address, crypto::ByteView key,
                                      progress::Updater& progress) {
  const crypto::Bytes sealed = BX_TRY(DownloadFile(ctx, client.GetHttpClient(), address, progress));
  auto plain = crypto::Decrypt(sealed, key);
  if (!plain) {
    return Errorf("failed to decrypt %s (size %d): %w", RedactUrl(address), sealed.size(),
                  plain.error());
  }
  return plain;
}

Result<crypto::Bytes> DownloadMediaUrl(const base::Context& ctx, const ApiClient& client, ID id,
                                       std::string_view rep, crypto::ByteView key,
                                       progress::Updater& progress) {
  return DownloadAndOpen(ctx, client, MediaUrl(client, id, rep), key, progress);
}

Result<crypto::Bytes> DownloadMediaUrlChunk(const base::Context& ctx, const ApiClient& client,
                                            ID id, std::string_view rep, std::string_view chunk,
                                            crypto::ByteView key, progress::Updater& progress) {
  // The chunk name is escaped like `rep`, so a "&" or "=" in it can't add or alter a query
  // parameter.
  return DownloadAndOpen(ctx, client, MediaUrl(client, id, rep) + "&chunk=" + QueryEscape(chunk),
                         key, progress);
}

}  // namespace brendolax::api
