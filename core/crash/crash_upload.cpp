/*
 * Sends one JSON body with libcurl and turns the outcome into a base::Result. A single blocking
 * function builds the request from handles held in unique_ptrs, performs it and then judges the
 * status, so an early return releases whatever was made so far. The message tells the stage that
 * failed: creating the request, sending it, or the status that came back.
 */
#include "core/crash/crash_upload.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/base/format.h"

namespace brendolax::crash {

namespace {

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The answer's body is not wanted; it is read only so that the transfer can finish.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// Global setup has to come before other libcurl work and may not be safe to run twice at once;
// call_once makes concurrent first callers wait for it to finish.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

base::Result<> PostCrashReports(const std::string& url, const std::string& body,
                                base::Duration timeout) {
  InitCurlOnce();
  const auto request_failed = [](std::string why) {
    return base::Errorf("creating request failed: %w", base::Error(std::move(why)));
  };
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  std::unique_ptr<CURLU, UrlDeleter> address(curl_url());
  if (!curl || !address) return request_failed("out of memory");
  // Parsing the address here makes a malformed one a setup error, before any connection is tried.
  if (const CURLUcode bad = curl_url_set(address.get(), CURLUPART_URL, url.c_str(), 0)) {
    return request_failed(curl_url_strerror(bad));
  }
  // "Expect:" and "Accept:" without values keep curl from adding its own headers, so
  // the request carries only the content type.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const char* header : {"Content-Type: application/json", "Expect:", "Accept:"}) {
    // On failure append returns null and leaves the old list alone, so `headers` still owns and
    // frees it. On success, release must come before reset, or reset would free the entries just
    // kept.
    curl_slist* grown = curl_slist_append(headers.get(), header);
    if (!grown) return request_failed("out of memory");
    (void)headers.release();  // `grown` is the same list, one entry longer
    headers.reset(grown);
  }

  // Zeroed so that an empty first character means curl gave no detail, and the general text for
  // the code is used instead.
  char error_text[CURL_ERROR_SIZE] = {};
  // Curl takes 0 as "no limit", so 500 microseconds, which the cast cuts to 0, becomes 1 ms, as
  // does a negative duration.
  const long timeout_ms =
      std::max<long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_CURLU, address.get());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // Curl keeps this pointer without copying, so `body` must stay unchanged until the transfer
  // ends. The explicit size below lets it contain zero bytes.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without this, curl may use signals for name lookup timeouts, which does not suit a program
  // with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, DiscardBody);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    const std::string why = error_text[0] ? error_text : curl_easy_strerror(code);
    return base::Errorf("sending crash reports failed: %w", base::Error(why));
  }
  // A transfer that ends with a 404 or 500 still counts as CURLE_OK, so the status needs its own
  // check.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return base::Errorf("POST %s backend returned status %d", url, status);
  }
  return base::Ok();
}

}  // namespace brendolax::crash
