/*
 * Fetches one URL at a time with a fresh curl handle and remembers when the endpoint could not be
 * reached. Get first asks CurrentOutage whether to send at all, then lets curl run with OnBody
 * collecting the body and OnProgress watching the context. A connection failure or time-out goes
 * through Unreached, which starts or extends the outage, and a completed answer clears it. That
 * outage is the only state shared between calls, and `mu_` guards it but is not held during a
 * transfer, so downloads can overlap.
 */
#include "core/geocoding/tile_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/api/curl_share.h"
#include "core/base/format.h"

namespace brendolax::geocoding {

namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The state of one transfer, reached by both callbacks through their user pointer. It has to
// outlive curl_easy_perform.
struct Download {
  const base::Context* ctx;
  size_t max_body_bytes;
  std::string body;
  bool too_large = false;
};

// Returning anything but `size` makes curl abort the transfer. With a cap of 1000 and 900 bytes
// held, a chunk of 100 still fits and one of 101 sets `too_large`. Exceptions are caught because
// they must not pass through curl's C code.
size_t OnBody(char* data, size_t, size_t size, void* user) noexcept {
  auto* d = static_cast<Download*>(user);
  if (d->body.size() + size > d->max_body_bytes) {
    d->too_large = true;
    return 0;
  }
  try {
    d->body.append(data, size);
  } catch (...) {
    return 0;
  }
  return size;
}

// Called by curl while it waits and transfers; a non-zero answer aborts.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  return static_cast<Download*>(user)->ctx->Done() ? 1 : 0;
}

// curl's time settings, at least 1 (0 would mean "none").
long Seconds(base::Duration d) {
  // The cast drops fractions: 1500 ms becomes 1, and 500 ms becomes 0, which the minimum lifts to
  // 1.
  return std::max<long>(1, std::chrono::duration_cast<std::chrono::seconds>(d).count());
}
long Millis(base::Duration d) {
  return std::max<long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Failures that say nothing about the file asked for, only that the endpoint cannot be
// had: every other request would fail the same way.
bool EndpointUnreached(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    // Also what curl reports when a transfer stays below the speed floor, so a stalled answer
    // counts as an outage too.
    case CURLE_OPERATION_TIMEDOUT:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TileClient::Unreachable() const { return CurrentOutage().has_value(); }

std::optional<TileClient::Outage> TileClient::CurrentOutage() const {
  std::lock_guard lock(mu_);
  // An expired outage is hidden but not erased, because Unreached still needs its `since` if the
  // next attempt fails as well.
  if (!outage_ || std::chrono::steady_clock::now() >= outage_->retry_at) return std::nullopt;
  return outage_;
}

base::Error TileClient::Unreached(const std::string& url, std::string cause) const {
  const base::SteadyTime now = std::chrono::steady_clock::now();
  std::lock_guard lock(mu_);
  // A failure after the back-off, with no answer in between, continues the same outage.
  const base::SteadyTime since = outage_ ? outage_->since : now;
  outage_ = Outage{since, now + limits_.unreachable_back_off, cause};
  return base::Error::WithDetail(base::Sprintf("GET %s: %s", url, cause),
                                 EndpointUnreachable{since});
}

base::Result<TileResponse> TileClient::Get(const base::Context& ctx, const std::string& url) const {
  if (auto err = ctx.Err()) return base::Errorf("GET %s: %w", url, *err);
  if (std::optional<Outage> outage = CurrentOutage()) {
    return base::Error::WithDetail(
        base::Sprintf("GET %s: not sent, the endpoint was unreachable moments ago (%s)", url,
                      outage->cause),
        EndpointUnreachable{outage->since});
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  // "Accept:" keeps curl from adding a header of its own.
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Accept:"));
  if (!easy || !headers) return base::Errorf("GET %s: failed to create a curl handle", url);

  Download download{&ctx, limits_.max_body_bytes, {}, false};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_SHARE, api::SharedCurl());
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect therefore comes back to the caller as an ordinary response with its 3xx status.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for time-outs, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, Millis(limits_.connect_timeout));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits_.low_speed_bytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, Seconds(limits_.low_speed_time));
  // Refuses an announced oversized body before reading any of it; OnBody catches the rest.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.max_body_bytes));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
  // Progress calls are off by default, and without them OnProgress would never see the context
  // end.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &download);

  const CURLcode code = curl_easy_perform(h);
  // Checked before curl's code, because an abort by OnProgress would otherwise read as a transfer
  // failure. A download that finished just as the context ended is dropped too.
  if (auto err = ctx.Err()) return base::Errorf("GET %s: %w", url, *err);
  // `too_large` comes before the general failure, since curl reports OnBody's refusal only as a
  // write error.
  if (download.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return base::Errorf("GET %s: body exceeds the limit of %d bytes", url, limits_.max_body_bytes);
  }
  if (code != CURLE_OK) {
    // curl does not fill the buffer for every failure, so the general text for the code stands in.
    std::string cause = error_text[0] ? error_text : curl_easy_strerror(code);
    if (EndpointUnreached(code)) return Unreached(url, std::move(cause));
    return base::Errorf("GET %s: %s", url, cause);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  {
    // Any status ends the outage, a 404 or 500 included: the endpoint did answer.
    std::lock_guard lock(mu_);
    outage_.reset();
  }
  return TileResponse{static_cast<int>(status), std::move(download.body)};
}

}  // namespace brendolax::geocoding
