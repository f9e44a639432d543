/*
 * Runs an httplib server on a thread of its own and lets a test steer it from outside. The
 * constructor sends POST and GET on any path to Impl::Answer, binds a port and only then starts
 * the thread. Handlers and the test share the answer settings and the request list under one
 * mutex. Shutdown has a fixed order: release held answers, wait until the server runs, stop it,
 * join the thread.
 */
#include "core/crash/testing/endpoint_stub.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brendolax::crash::testing {

namespace {

constexpr const char* kCrashPath = "/api/v1/crash";

}  // namespace

// Holds everything that needs httplib or OpenSSL types, so that tests including the header need
// neither.
struct EndpointStub::Impl {
  // A certificate for 127.0.0.1 signed by its own key: valid in form, trusted by no one.
  struct SelfSigned {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();

    SelfSigned() {
      ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
      // Valid from now for 3600 seconds; it is made anew for each TLS stub, so it does not go
      // stale between test runs.
      X509_gmtime_adj(X509_getm_notBefore(cert), 0);
      X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
      X509_set_pubkey(cert, key);
      X509_NAME* name = X509_get_subject_name(cert);
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
      // Issuer and subject being equal makes it self-signed. Signing comes last because the
      // signature covers the fields set above.
      X509_set_issuer_name(cert, name);
      X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
      X509_free(cert);
      EVP_PKEY_free(key);
    }
  };

  // Declared before `server` and so destroyed after it, as the server is built from this
  // certificate and key.
  std::unique_ptr<SelfSigned> tls;
  std::unique_ptr<httplib::Server> server;
  int port = 0;
  std::string scheme;
  std::thread thread;

  // Guards the settings and requests below. `port` and `scheme` need no lock: they are set before
  // the thread starts and not changed afterwards.
  mutable std::mutex mu;
  std::condition_variable released_cv;
  int status = 204;
  std::string redirect;
  bool held = false;
  std::vector<ReceivedRequest> requests;

  void Answer(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu);
    // Recorded before the wait, so a test can see a request whose answer is still held.
    requests.push_back({req.method, req.path, req.body, {req.headers.begin(), req.headers.end()}});
    // Waiting gives up the mutex, so the test can still change settings or release the answer.
    // Status and redirect are read afterwards, so changes made during the hold count.
    released_cv.wait(lock, [this] { return !held; });
    if (!redirect.empty()) {
      res.set_redirect(redirect);
      return;
    }
    res.status = status;
  }
};

EndpointStub::EndpointStub(Transport transport) : impl_(std::make_unique<Impl>()) {
  if (transport == Transport::kSelfSignedTls) {
    impl_->tls = std::make_unique<Impl::SelfSigned>();
    impl_->server = std::make_unique<httplib::SSLServer>(impl_->tls->cert, impl_->tls->key);
    impl_->scheme = "https";
  } else {
    impl_->server = std::make_unique<httplib::Server>();
    impl_->scheme = "http";
  }
  // Captures the Impl, whose heap address is fixed; it stays valid because the destructor joins
  // the thread before `impl_` is freed.
  const auto answer = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->Answer(req, res);
  };
  impl_->server->Post(".*", answer);
  impl_->server->Get(".*", answer);
  // Binding on the caller's thread means the port is known, and Url complete, when the constructor
  // returns.
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
}

EndpointStub::~EndpointStub() {
  // A handler still waiting would keep the server from finishing, and the join below would hang.
  ReleaseAnswers();
  // stop() only ends a server that has started listening.
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server->stop();
  impl_->thread.join();
}

std::string EndpointStub::Url() const { return UrlOf(kCrashPath); }

std::string EndpointStub::UrlOf(const std::string& path) const {
  return impl_->scheme + "://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void EndpointStub::AnswerWith(int status) {
  std::lock_guard lock(impl_->mu);
  impl_->status = status;
}

void EndpointStub::RedirectTo(const std::string& path) {
  std::lock_guard lock(impl_->mu);
  // UrlOf does not return an empty string, so from here on the redirect wins over any status given
  // to AnswerWith.
  impl_->redirect = UrlOf(path);
}

void EndpointStub::HoldAnswers() {
  std::lock_guard lock(impl_->mu);
  impl_->held = true;
}

void EndpointStub::ReleaseAnswers() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->held = false;
  }
  // Several handlers may be waiting; the lock is dropped first so that they can take it at once.
  impl_->released_cv.notify_all();
}

std::vector<ReceivedRequest> EndpointStub::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

}  // namespace brendolax::crash::testing
