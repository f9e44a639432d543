#include "core/api/curl_sessions.h"

#include <mutex>
#include <vector>

#include "core/api/curl_share.h"

namespace brendolax::api {

struct CurlSession {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;

  ~CurlSession() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

namespace {

// Idle sessions beyond this many are closed: enough for the threads that call the
// service at once (sync, uploads, downloads), few enough to bound open connections.
constexpr size_t kMaxIdleSessions = 16;

class SessionPool {
 public:
  std::unique_ptr<CurlSession> Take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        std::unique_ptr<CurlSession> session = std::move(idle_.back());
        idle_.pop_back();
        return session;
      }
    }
    CURLSH* share = SharedCurl();
    auto session = std::make_unique<CurlSession>();
    session->easy = curl_easy_init();
    session->multi = curl_multi_init();
    if (!session->easy || !session->multi) return nullptr;
    // Kept through curl_easy_reset, like the connections.
    curl_easy_setopt(session->easy, CURLOPT_SHARE, share);
    return session;
  }

  void Give(std::unique_ptr<CurlSession> session) {
    // Forgets the options of the exchange, which point into its stack frame.
    curl_easy_reset(session->easy);
    std::lock_guard lock(mu_);
    if (idle_.size() < kMaxIdleSessions) idle_.push_back(std::move(session));
    // Otherwise it closes here, after the lock is released.
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<CurlSession>> idle_;
};

SessionPool& Pool() {
  // Never destroyed: requests may still end while the process exits.
  static SessionPool* pool = new SessionPool();
  return *pool;
}

}  // namespace

CurlSessionLease::CurlSessionLease(std::unique_ptr<CurlSession> session)
    : session_(std::move(session)) {}

CurlSessionLease::CurlSessionLease(CurlSessionLease&&) noexcept = default;

CurlSessionLease::~CurlSessionLease() {
  if (session_) Pool().Give(std::move(session_));
}

CURL* CurlSessionLease::easy() const { return session_->easy; }
CURLM* CurlSessionLease::multi() const { return session_->multi; }

CurlSessionLease LeaseCurlSession() { return CurlSessionLease(Pool().Take()); }

}  // namespace brendolax::api
