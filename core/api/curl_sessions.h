// The connections of the service client: idle curl sessions lent to one exchange at a
// time.
//
// libcurl does not support one connection cache used by several threads at once, so
// connections are not shared: each session is an easy handle with the multi handle that
// drives it, and the multi keeps the connections its transfers opened. An exchange
// borrows an idle session (the one used last, whose connection is warm), so a thread
// that follows another reuses its connection; sessions in use at once each have their
// own. DNS answers and TLS sessions are shared by all (curl_share.h).
#pragma once

#include <curl/curl.h>

#include <memory>

namespace brendolax::api {

struct CurlSession;

class CurlSessionLease {
 public:
  explicit CurlSessionLease(std::unique_ptr<CurlSession> session);
  // Resets the easy handle (keeping its connections) and gives the session back.
  ~CurlSessionLease();
  CurlSessionLease(CurlSessionLease&&) noexcept;
  CurlSessionLease& operator=(CurlSessionLease&&) = delete;

  // False when no session could be made.
  explicit operator bool() const { return session_ != nullptr; }
  CURL* easy() const;
  CURLM* multi() const;

 private:
  std::unique_ptr<CurlSession> session_;
};

// An idle session, or a new one on the process-wide share.
CurlSessionLease LeaseCurlSession();

}  // namespace brendolax::api
