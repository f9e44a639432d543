#include "core/sync/download.h"

#include <charconv>
#include <optional>
#include <vector>

#include "core/api/url.h"
#include "core/base/format.h"
#include "core/cache/cache_files.h"
#include "core/crypto/seal.h"

namespace brendolax::sync {

using base::Errorf;
using base::Result;

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusFound = 302;

Result<int64_t> ContentLength(const api::HttpHeaders& headers) {
  const auto header = api::FindHeader(headers, "Content-Length");
  if (!header) {
    return Errorf("failed to parse Content-Length header: %w", base::Error("missing header"));
  }
  int64_t length = -1;
  const auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), length);
  if (ec != std::errc() || end != header->data() + header->size() || length < 0) {
    return Errorf("failed to parse Content-Length header: %w",
                  base::Errorf("invalid value %q", *header));
  }
  return length;
}

// The body of one reply as it arrives: a 200's announced length read from its headers,
// one buffer of that size, and a progress report after every step that did not reach
// the end. Other replies' bodies are not kept (their start becomes the error text).
class DownloadBody {
 public:
  explicit DownloadBody(progress::Updater& progress) : progress_(progress) {}

  Result<> OnHeaders(int status, const api::HttpHeaders& headers) {
    if (status != kStatusOk) return base::Ok();
    length_ = BX_TRY(ContentLength(headers));
    if (length_ > kMaxDownloadBytes) {
      return Errorf("a body of %d bytes is over the limit of %d", length_, kMaxDownloadBytes);
    }
    bytes_.reserve(static_cast<size_t>(length_));
    return base::Ok();
  }

  Result<> Append(std::string_view piece) {
    if (length_ < 0) return base::Ok();  // a reply other than 200, refused afterwards
    const auto before = static_cast<int64_t>(bytes_.size());
    const int64_t after = before + static_cast<int64_t>(piece.size());
    if (after > length_) return Errorf("the body is longer than its Content-Length %d", length_);
    bytes_.insert(bytes_.end(), piece.begin(), piece.end());
    // Every step boundary passed; the one at the end is not told.
    for (int64_t step = (before / kDownloadProgressStep + 1) * kDownloadProgressStep;
         step <= after && step < length_; step += kDownloadProgressStep) {
      progress_.SetProgress(static_cast<double>(step) / static_cast<double>(length_));
    }
    return base::Ok();
  }

  int64_t length() const { return length_; }
  crypto::Bytes Take() { return std::move(bytes_); }
  size_t size() const { return bytes_.size(); }

 private:
  progress::Updater& progress_;
  int64_t length_ = -1;
  crypto::Bytes bytes_;
};

Result<api::HttpResponse> Get(const base::Context& ctx, const api::HttpClient& client,
                              const std::string& address, DownloadBody& body) {
  api::HttpRequest request;
  request.url = address;
  request.on_headers = [&body](int status, const api::HttpHeaders& headers) {
    return body.OnHeaders(status, headers);
  };
  request.body_sink = [&body](std::string_view piece) { return body.Append(piece); };
  return client.Do(ctx, std::move(request));
}

// Where a redirect of `address` leads, when it may be followed.
Result<std::string> RedirectTarget(const std::string& address, const api::HttpResponse& reply) {
  const auto location = api::FindHeader(reply.headers, "Location");
  if (!location) return base::Error("redirect without a Location header");
  std::string target = BX_TRY(api::ResolveReference(address, *location));
  const api::Origin from = BX_TRY(api::OriginOf(address));
  const api::Origin to = BX_TRY(api::OriginOf(target));
  const bool local_http = from.scheme == "http" && to.scheme == "http" &&
                          api::IsLoopbackHost(from.host) && api::IsLoopbackHost(to.host);
  if (to.scheme != "https" && !local_http) {
    return Errorf("refusing redirect to %s: not https", api::RedactUrl(target));
  }
  return target;
}

Result<crypto::Bytes> DownloadAndOpen(const base::Context& ctx, const api::ApiClient& client,
                                      const std::string& address, crypto::ByteView key,
                                      progress::Updater& progress) {
  crypto::Bytes sealed = BX_TRY(DownloadFile(ctx, client.GetHttpClient(), address, progress));
  auto plain = crypto::Decrypt(sealed, key);
  if (!plain) {
    return Errorf("failed to decrypt %s (size %d): %w", api::RedactUrl(address), sealed.size(),
                  plain.error());
  }
  return plain;
}

std::string MediaUrl(const api::ApiClient& client, api::ID id, std::string_view rep) {
  return client.GetBaseUrl() + "/api/v1/media/url?id=" + id.String() +
         "&rep=" + api::QueryEscape(rep);
}

// The medium's service id and key, which every download of it needs.
Result<std::pair<api::ID, crypto::ByteView>> Downloadable(const db::Medium& medium) {
  auto id = api::ID::FromString(medium.remote_id.value_or(""));
  if (!medium.remote_id || !id) {
    return Errorf("media remoteId is required for download %d", medium.id);
  }
  if (!medium.key || medium.key->empty()) return Errorf("media key not found %d", medium.id);
  return std::pair{*id, crypto::ByteView(*medium.key)};
}

// A temporary file beside `target`, renamed onto it by Commit.
class FileBeside {
 public:
  static Result<FileBeside> Create(const std::string& target) {
    auto file = cache::files::TempFile::CreateFor(target);
    if (!file) return Errorf("failed to create file %s: %w", target, file.error());
    return FileBeside(*std::move(file), target);
  }

  Result<> Append(crypto::ByteView bytes) { return file_.Write(bytes); }
  Result<std::string> Commit() {
    BX_TRY(file_.CommitAs(target_));
    return target_;
  }

 private:
  FileBeside(cache::files::TempFile file, std::string target)
      : file_(std::move(file)), target_(std::move(target)) {}
  cache::files::TempFile file_;
  std::string target_;
};

Result<std::string> WriteFile(const std::string& target, crypto::ByteView bytes) {
  FileBeside file = BX_TRY(FileBeside::Create(target));
  BX_TRY(file.Append(bytes));
  return file.Commit();
}

// The address of a playlist line: only a path on the service ("/..."), so that no line
// can lead to another host.
Result<std::string> SegmentAddress(const std::string& base_url, const api::Origin& base,
                                   std::string path) {
  std::erase(path, '"');
  if (!path.starts_with("/") || path.starts_with("//")) {
    return Errorf("playlist entry %q is not a path on the service", path);
  }
  std::string address = base_url + path;
  auto origin = api::OriginOf(address);
  if (!origin || *origin != base) {
    return Errorf("playlist entry %q leads away from the service", path);
  }
  return address;
}

// The initialization segment and the media segments of a playlist, in its order.
Result<std::vector<std::string>> SegmentAddresses(const std::string& base_url,
                                                  std::string_view playlist) {
  constexpr std::string_view kMap = "#EXT-X-MAP:URI=";
  const api::Origin base = BX_TRY(api::OriginOf(base_url));
  std::vector<std::string> addresses;
  for (size_t start = 0; start < playlist.size();) {
    size_t end = playlist.find('\n', start);
    if (end == std::string_view::npos) end = playlist.size();
    std::string_view line = playlist.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kMap)) {
      addresses.push_back(
          BX_TRY(SegmentAddress(base_url, base, std::string(line.substr(kMap.size())))));
    } else if (!line.empty() && !line.starts_with('#')) {
      addresses.push_back(BX_TRY(SegmentAddress(base_url, base, std::string(line))));
    }
  }
  return addresses;
}

Result<std::string> DownloadVideoOriginal(const base::Context& ctx, const api::ApiClient& client,
                                          api::ID id, crypto::ByteView key,
                                          const std::string& target, progress::Updater& progress) {
  auto playlist = client.GetHLSRep(ctx, id, "orig");
  if (!playlist) {
    return Errorf("failed to get HLS orig playlist for %s: %w", id.String(), playlist.error());
  }
  const std::vector<std::string> addresses =
      BX_TRY(SegmentAddresses(client.GetBaseUrl(), *playlist));
  FileBeside file = BX_TRY(FileBeside::Create(target));
  // One segment in memory at a time; each reports its own progress from 0 to 1.
  for (const std::string& address : addresses) {
    const crypto::Bytes plain = BX_TRY(DownloadAndOpen(ctx, client, address, key, progress));
    BX_TRY(file.Append(plain));
  }
  return file.Commit();
}

}  // namespace

Result<crypto::Bytes> DownloadFile(const base::Context& ctx, const api::HttpClient& client,
                                   const std::string& address, progress::Updater& progress) {
  const std::string shown = api::RedactUrl(address);
  auto body = std::make_unique<DownloadBody>(progress);
  api::HttpResponse reply = BX_TRY(Get(ctx, client, address, *body));
  if (reply.status == kStatusFound) {
    auto target = RedirectTarget(address, reply);
    if (!target) return Errorf("failed to download %s: %w", shown, target.error());
    body = std::make_unique<DownloadBody>(progress);
    auto redirected = Get(ctx, client, *target, *body);
    if (!redirected) return Errorf("failed to download %s: %w", shown, redirected.error());
    reply = *std::move(redirected);
  }
  if (reply.status != kStatusOk) {
    return Errorf("failed to download %s: %w", shown,
                  base::Errorf("bad status code: %d", reply.status));
  }
  // A 200 without a body never reached the header hook's buffer.
  const int64_t length =
      body->length() >= 0 ? body->length() : BX_TRY(ContentLength(reply.headers));
  if (static_cast<int64_t>(body->size()) != length) {
    return Errorf("failed to download %s: %d of %d bytes received", shown, body->size(), length);
  }
  return body->Take();
}

Result<crypto::Bytes> DownloadMediaUrl(const base::Context& ctx, const api::ApiClient& client,
                                       api::ID id, std::string_view rep, crypto::ByteView key,
                                       progress::Updater& progress) {
  return DownloadAndOpen(ctx, client, MediaUrl(client, id, rep), key, progress);
}

Result<crypto::Bytes> DownloadMediaUrlChunk(const base::Context& ctx, const api::ApiClient& client,
                                            api::ID id, std::string_view rep,
                                            std::string_view chunk, crypto::ByteView key,
                                            progress::Updater& progress) {
  return DownloadAndOpen(
      ctx, client, MediaUrl(client, id, rep) + "&chunk=" + api::QueryEscape(chunk), key, progress);
}

Result<std::string> DownloadOriginalMedia(const base::Context& ctx, const db::Medium& medium,
                                          const api::ApiClient& client, const std::string& target,
                                          progress::Updater& progress) {
  const auto [id, key] = BX_TRY(Downloadable(medium));
  progress.SetAction("download");
  switch (medium.type) {
    case 0:
    case 2: {
      const crypto::Bytes plain = BX_TRY(DownloadMediaUrl(ctx, client, id, "orig", key, progress));
      return WriteFile(target, plain);
    }
    case 1:
      return DownloadVideoOriginal(ctx, client, id, key, target, progress);
    default:
      return Errorf("unsupported media type for download %d: %d", medium.id, medium.type);
  }
}

Result<std::string> DownloadLivePhotoVideoSidecar(const base::Context& ctx,
                                                  const db::Medium& medium,
                                                  const api::ApiClient& client,
                                                  const std::string& target,
                                                  progress::Updater& progress) {
  const auto [id, key] = BX_TRY(Downloadable(medium));
  progress.SetAction("download");
  if (medium.type != 2 || medium.format != 0) {
    return Errorf("media type %d is not a live photo", medium.type);
  }
  const crypto::Bytes plain = BX_TRY(DownloadMediaUrl(ctx, client, id, "live_orig", key, progress));
  return WriteFile(target, plain);
}

}  // namespace brendolax::sync
