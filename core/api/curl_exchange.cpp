#include "core/api/curl_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/api/curl_sessions.h"
#include "core/api/url.h"
#include "core/base/format.h"

namespace brendolax::api {

namespace {

struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// What the callbacks of one transfer write into. curl calls them from C: each catches
// everything and reports failure through its return value.
struct Transfer {
  const base::Context* ctx;
  const HttpRequest* request;
  CURL* easy;
  HttpResponse response;
  bool too_large = false;
  bool error_body_cut = false;            // an error body reached kMaxErrorBodyBytes
  std::optional<base::Error> sink_error;  // of the body sink or the header hook
};

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

// With a sink: a 2xx body goes to the sink; any other is the error text of the reply (a
// redirect or error page must never become the content the sink waits for), kept up to
// its cap, where the transfer stops.
size_t SinkOrKeepErrorText(Transfer& t, std::string_view piece) {
  if (t.response.status == 0) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<int>(status);
  }
  if (IsSuccess(t.response.status)) {
    if (auto r = t.request->body_sink(piece); !r) {
      t.sink_error = r.error();
      return 0;
    }
    return piece.size();
  }
  const size_t room = kMaxErrorBodyBytes - t.response.body.size();
  t.response.body.append(piece.substr(0, room));
  if (piece.size() <= room) return piece.size();
  t.error_body_cut = true;
  return 0;
}

size_t OnBody(char* data, size_t, size_t size, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  try {
    const std::string_view piece(data, size);
    if (t->request->body_sink) return SinkOrKeepErrorText(*t, piece);
    if (t->response.body.size() + size > t->request->max_body_bytes) {
      t->too_large = true;
      return 0;
    }
    t->response.body.append(piece);
    return size;
  } catch (...) {
    t->sink_error = base::Error("failed to keep the reply body");
    return 0;
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The blank line after a final reply's headers: the request's header hook hears them.
bool HeadersDone(Transfer& t) {
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (!t.request->on_headers || status < 200) return true;
  if (auto r = t.request->on_headers(static_cast<int>(status), t.response.headers); !r) {
    t.sink_error = r.error();
    return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t, size_t size, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  try {
    const std::string_view line(data, size);
    if (line.starts_with("HTTP/")) {
      // A new reply begins (after an interim 1xx): only the last one's headers count.
      t->response.headers.clear();
    } else if (line == "\r\n" || line == "\n") {
      if (!HeadersDone(*t)) return 0;
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      t->response.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                       std::string(Trim(line.substr(colon + 1))));
    }
    return size;
  } catch (...) {
    return 0;
  }
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto* t = static_cast<Transfer*>(user);
  try {
    return t->ctx->Done() ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

// POST, PUT and PATCH without a body still announce an empty one ("Content-Length:
// 0"), as servers expect of these methods.
bool SendsFields(const HttpRequest& request) {
  const std::string& m = request.method;
  return request.body || m == "POST" || m == "PUT" || m == "PATCH";
}

HeaderList BuildHeaders(const HttpRequest& request) {
  curl_slist* list = nullptr;
  auto add = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is curl's way of sending a header with an empty value ("Name:" would
    // remove it).
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // Headers curl would add on its own; an empty "Name:" suppresses them.
  add("Expect:");
  if (!FindHeader(request.headers, "Accept")) add("Accept:");
  if (SendsFields(request) && !FindHeader(request.headers, "Content-Type")) add("Content-Type:");
  return HeaderList(list);
}

// Lets a cancelled context interrupt curl's wait at once. The context may run its
// callback on another thread even after the exchange has ended, so the callback
// reaches the multi handle only while the exchange still holds it.
struct Wakeup {
  std::mutex mu;
  CURLM* multi = nullptr;

  void Wake() {
    std::lock_guard lock(mu);
    if (multi) curl_multi_wakeup(multi);
  }
  void Detach() {
    std::lock_guard lock(mu);
    multi = nullptr;
  }
};

void SetMethodAndBody(CURL* easy, const HttpRequest& request) {
  if (SendsFields(request)) {
    const std::string_view body = request.body ? std::string_view(*request.body) : "";
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

bool IsConnectionFailure(CURLcode result) {
  return result == CURLE_COULDNT_CONNECT || result == CURLE_SEND_ERROR ||
         result == CURLE_RECV_ERROR;
}

// The operating system's error number of a failed connection; 0 for other failures.
long ConnectionErrno(CURL* easy, CURLcode result) {
  long os_errno = 0;
  if (!IsConnectionFailure(result) ||
      curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno) != CURLE_OK) {
    return 0;
  }
  return os_errno;
}

// The failure in words, for people: curl's fixed text for the code and, when a
// connection failed, the operating system's reason in lower case ("connection refused"),
// without the numbers of curl's own texts ("after 403 ms"). Programs decide on the
// class the error carries, never on this text.
std::string TransportFailureText(CURLcode result, long os_errno) {
  std::string text = curl_easy_strerror(result);
  if (os_errno != 0) {
    std::string reason =
        std::error_code(static_cast<int>(os_errno), std::system_category()).message();
    for (char& ch : reason) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    text += ": " + reason;
  }
  return text;
}

int ReplyStatus(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

}  // namespace

TransportFailure ClassifyCurlFailure(int curl_code, long os_errno) {
  const auto result = static_cast<CURLcode>(curl_code);
  if (IsConnectionFailure(result)) {
    switch (os_errno) {
      case ECONNREFUSED:
        return TransportFailure::kConnectionRefused;
      case EHOSTUNREACH:
        return TransportFailure::kNoRouteToHost;
      case ENETUNREACH:
        return TransportFailure::kNetworkUnreachable;
      default:
        return result == CURLE_COULDNT_CONNECT ? TransportFailure::kConnectFailed
                                               : TransportFailure::kConnectionLost;
    }
  }
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportFailure::kHostNotFound;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return TransportFailure::kConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return TransportFailure::kTls;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::kTimedOut;
    default:
      return TransportFailure::kOther;
  }
}

base::Result<HttpResponse> PerformExchange(const base::Context& ctx, const HttpRequest& request,
                                           base::Duration timeout) {
  const std::string shown_url = RedactUrl(request.url);
  const auto failed = [&](TransportFailure failure, std::string text,
                          std::optional<base::Error> cause = std::nullopt, int status = 0) {
    return NewTransportError(request.method, shown_url, failure, std::move(text), std::move(cause),
                             status);
  };
  const auto ended = [&](const base::Error& why) {
    return failed(TransportFailure::kCancelled,
                  base::Sprintf("%s %q: %s", request.method, shown_url, why.Message()), why);
  };
  if (auto err = ctx.Err()) return ended(*err);

  const CurlSessionLease session = LeaseCurlSession();
  if (!session) return failed(TransportFailure::kOther, "failed to create a curl handle");
  CURL* h = session.easy();
  CURLM* multi = session.multi();

  Transfer transfer{&ctx, &request, h};
  HeaderList headers = BuildHeaders(request);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  const long timeout_ms = static_cast<long>(
      std::max<int64_t>(1, std::chrono::duration_cast<base::milliseconds>(timeout).count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (!request.body_sink) {
    // Refuses an announced oversized body before reading any of it.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  SetMethodAndBody(h, request);

  curl_multi_add_handle(multi, h);
  auto wakeup = std::make_shared<Wakeup>();
  wakeup->multi = multi;
  CURLcode result = CURLE_OK;
  {
    const auto registration = ctx.OnDone([wakeup] { wakeup->Wake(); });
    for (int running = 1; running && !ctx.Done();) {
      if (CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
        wakeup->Detach();
        curl_multi_remove_handle(multi, h);
        return failed(TransportFailure::kOther, base::Sprintf("%s %q: %s", request.method,
                                                              shown_url, curl_multi_strerror(mc)));
      }
      if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    wakeup->Detach();
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
  }
  curl_multi_remove_handle(multi, h);

  if (auto err = ctx.Err()) return ended(*err);
  if (result == CURLE_WRITE_ERROR && transfer.error_body_cut) result = CURLE_OK;
  if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
    return failed(TransportFailure::kReplyTooLarge,
                  base::Sprintf("reply body of %s %s exceeds the limit of %d bytes", request.method,
                                shown_url, request.max_body_bytes),
                  std::nullopt, ReplyStatus(h));
  }
  if (transfer.sink_error) return *transfer.sink_error;
  if (result == CURLE_OPERATION_TIMEDOUT) {
    return failed(
        TransportFailure::kTimedOut,
        base::Sprintf("%s %q: %s (client time-out of %s exceeded)", request.method, shown_url,
                      base::ErrDeadlineExceeded().Message(), base::FormatDuration(timeout)),
        base::ErrDeadlineExceeded());
  }
  if (result != CURLE_OK) {
    const long os_errno = ConnectionErrno(h, result);
    return failed(ClassifyCurlFailure(result, os_errno),
                  base::Sprintf("%s %q: %s", request.method, shown_url,
                                TransportFailureText(result, os_errno)));
  }
  transfer.response.status = ReplyStatus(h);
  return std::move(transfer.response);
}

}  // namespace brendolax::api
