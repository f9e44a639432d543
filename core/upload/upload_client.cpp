#include "core/upload/upload_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "core/api/curl_share.h"
#include "core/api/url.h"
#include "core/base/format.h"

namespace brendolax::upload {

namespace {

// The start of a refusal's body is its reason; the rest is dropped.
constexpr size_t kMaxReplyBody = size_t{64} << 10;
// Bodies are handed to curl in pieces of this size.
constexpr long kUploadBufferSize = 256 * 1024;

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

// What the callbacks of one transfer share. curl calls them from C: none of them throws.
struct Transfer {
  const base::Context* ctx;
  base::Reader* body;
  int64_t left;
  std::optional<base::Error> body_error;
  std::string reply;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  if (t->ctx->Done()) return CURL_READFUNC_ABORT;
  const size_t room =
      std::min<size_t>(size * count, static_cast<size_t>(std::max<int64_t>(t->left, 0)));
  if (room == 0) return 0;
  auto read = t->body->Read({reinterpret_cast<uint8_t*>(buffer), room});
  if (read && *read == 0) {
    read = base::Errorf("upload body ended %d bytes short", t->left);
  }
  if (!read) {
    t->body_error = read.error();
    return CURL_READFUNC_ABORT;
  }
  t->left -= static_cast<int64_t>(*read);
  return *read;
}

size_t OnReply(char* data, size_t, size_t size, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  t->reply.append(data, std::min(size, kMaxReplyBody - t->reply.size()));
  return size;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  return static_cast<Transfer*>(user)->ctx->Done() ? 1 : 0;
}

// curl's fixed text for the code (never an address), and for a failed connection the
// system's reason ("connection refused").
std::string FailureText(CURL* easy, CURLcode code) {
  std::string text = curl_easy_strerror(code);
  long os_errno = 0;
  if ((code == CURLE_COULDNT_CONNECT || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR) &&
      curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0) {
    std::string reason =
        std::error_code(static_cast<int>(os_errno), std::system_category()).message();
    std::transform(reason.begin(), reason.end(), reason.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    text += ": " + reason;
  }
  return text;
}

// curl counts the stall window in whole seconds, at least one.
long StallSeconds(base::Duration limit) {
  return static_cast<long>(
      std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
}

// The pool's key of an address: its scheme, host and port, so that a handle's connection
// is only offered to transfers to the same host.
std::string HostKey(std::string_view url) {
  auto origin = api::OriginOf(url);
  return origin ? origin->scheme + "://" + origin->host + ":" + origin->port : "";
}

}  // namespace

std::string AddressWithoutQuery(std::string_view url) {
  return std::string(url.substr(0, url.find_first_of("?#")));
}

struct UploadClient::Pool {
  std::mutex mu;
  std::map<std::string, std::vector<CURL*>> idle;

  ~Pool() {
    for (auto& [host, handles] : idle) {
      for (CURL* h : handles) curl_easy_cleanup(h);
    }
  }

  CURL* Take(const std::string& host) {
    {
      std::lock_guard lock(mu);
      if (auto it = idle.find(host); it != idle.end() && !it->second.empty()) {
        CURL* h = it->second.back();
        it->second.pop_back();
        return h;
      }
    }
    api::SharedCurl();  // initialises libcurl once per process, before its first handle
    CURL* h = curl_easy_init();
    return h;
  }

  void Give(const std::string& host, CURL* h) {
    // Forgets the transfer's options, which point into its frame; keeps the connection.
    curl_easy_reset(h);
    {
      std::lock_guard lock(mu);
      std::vector<CURL*>& handles = idle[host];
      if (handles.size() < kMaxIdlePerHost) {
        handles.push_back(h);
        return;
      }
    }
    curl_easy_cleanup(h);
  }
};

UploadClient::UploadClient(base::Duration timeout, base::Duration stall_limit)
    : pool_(std::make_unique<Pool>()), timeout_(timeout), stall_limit_(stall_limit) {}

UploadClient::~UploadClient() = default;

size_t UploadClient::IdleFor(std::string_view url) const {
  std::lock_guard lock(pool_->mu);
  auto it = pool_->idle.find(HostKey(url));
  return it == pool_->idle.end() ? 0 : it->second.size();
}

base::Result<UploadReply> UploadClient::Put(const base::Context& ctx,
                                            const UploadRequest& request) const {
  if (auto err = ctx.Err()) return *err;
  const std::string host = HostKey(request.url);
  CURL* h = pool_->Take(host);
  if (!h) return base::Error("failed to create a curl handle");
  struct GiveBack {
    Pool& pool;
    const std::string& host;
    CURL* h;
    ~GiveBack() { pool.Give(host, h); }
  } give_back{*pool_, host, h};

  Transfer transfer{&ctx, request.body, request.content_length, std::nullopt, {}};
  curl_slist* list = nullptr;
  list = curl_slist_append(list, ("Content-Type: " + request.content_type).c_str());
  if (!request.checksum_header.empty()) {
    list = curl_slist_append(list, ("X-Checksum-XXH3: " + request.checksum_header).c_str());
  }
  // The body follows the headers at once rather than after an interim reply.
  list = curl_slist_append(list, "Expect:");
  list = curl_slist_append(list, "Accept:");
  const HeaderList headers(list);

  const long timeout_ms = static_cast<long>(
      std::max<int64_t>(1, std::chrono::duration_cast<base::milliseconds>(timeout_).count()));
  curl_easy_setopt(h, CURLOPT_SHARE, api::SharedCurl());
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // none, whatever the environment says
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  // Less than a byte a second over the whole window is a host that has stopped: the try
  // ends then rather than at the time-out, and the next try may find a working one.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, StallSeconds(stall_limit_));
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.content_length));
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
  curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnReply);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(h);
  if (auto err = ctx.Err()) return *err;
  if (transfer.body_error) return *transfer.body_error;
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t elapsed_us = 0;
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &elapsed_us);
    if (std::chrono::microseconds(elapsed_us) < timeout_) {
      return base::Errorf("%w (no byte moved for %s: the host stalled)",
                          base::ErrDeadlineExceeded(),
                          base::FormatDuration(std::chrono::seconds(StallSeconds(stall_limit_))));
    }
    return base::Errorf("%w (client time-out of %s exceeded)", base::ErrDeadlineExceeded(),
                        base::FormatDuration(timeout_));
  }
  if (code != CURLE_OK) return base::Error(FailureText(h, code));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return UploadReply{static_cast<int>(status), std::move(transfer.reply)};
}

std::shared_ptr<UploadClient> SetupUploadClient() { return std::make_shared<UploadClient>(); }

}  // namespace brendolax::upload
