/*
 * Runs an HTTP server on its own thread and answers from tables that the test fills while it runs.
 * Put, AnswerWith and Delay write those tables under the path from PathOf, Answer looks the
 * request's path up in them, and Requests and LastHeaders hand back what was noted on the way. One
 * mutex guards all of that shared state, since requests and the test's calls come from different
 * threads.
 */
#include "core/geocoding/testing/tile_server.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "core/geocoding/codecs.h"

namespace brendolax::geocoding::testing {

struct TileServer::Impl {
  httplib::Server server;
  int port = 0;
  std::thread thread;

  // Guards the tables and records below. It is not recursive, so PutTile, PutNames and PutNative
  // leave the locking to Put.
  mutable std::mutex mu;
  std::map<std::string, std::pair<int, std::string>, std::less<>> files;  // status, body
  std::map<std::string, std::chrono::milliseconds, std::less<>> delays;
  std::vector<std::string> requests;
  std::multimap<std::string, std::string> last_headers;

  void Answer(const httplib::Request& req, httplib::Response& res) {
    std::chrono::milliseconds delay{0};
    {
      // Only the look-up is locked. Sleeping with the lock held would make every other request,
      // and the test's own calls, wait for this delay.
      std::lock_guard lock(mu);
      if (const auto it = delays.find(req.path); it != delays.end()) delay = it->second;
    }
    std::this_thread::sleep_for(delay);
    std::lock_guard lock(mu);
    // Noted after the delay, so a request still waiting is not listed yet.
    requests.push_back(req.path);
    last_headers = {req.headers.begin(), req.headers.end()};
    // Clients would keep the connection, and stopping the server would wait for it.
    res.set_header("Connection", "close");
    const auto it = files.find(req.path);
    if (it == files.end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.first;
    res.set_content(it->second.second, "application/octet-stream");
  }

  void StopServing() {
    // Makes a second call harmless: after Stop() the thread is joined, and the destructor then
    // finds nothing to do.
    if (!thread.joinable()) return;
    // stop() only ends a server that has started listening.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    thread.join();
  }
};

TileServer::TileServer() : impl_(std::make_unique<Impl>()) {
  // The handler keeps a plain pointer to the Impl. It stays valid because the destructor ends and
  // joins the serving thread before `impl_` is freed.
  impl_->server.Get(".*", [impl = impl_.get()](const httplib::Request& req,
                                               httplib::Response& res) { impl->Answer(req, res); });
  // Binding happens before the thread starts, so BaseUrl() has its port as soon as the constructor
  // returns.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([server = &impl_->server] { server->listen_after_bind(); });
}

TileServer::~TileServer() { impl_->StopServing(); }

std::string TileServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string TileServer::PathOf(std::string_view geohash, std::string_view name) {
  return "/geodata/v1/" + std::string(geohash) + "/" + std::string(name);
}

void TileServer::Put(std::string_view geohash, std::string_view name, std::string bytes) {
  std::lock_guard lock(impl_->mu);
  // The last call for a path wins: a Put after an AnswerWith brings back status 200, and the
  // reverse drops the body.
  impl_->files.insert_or_assign(PathOf(geohash, name), std::pair(200, std::move(bytes)));
}

void TileServer::PutTile(std::string_view geohash, const GeoHashData& tile) {
  Put(geohash, "location.pb", LocationCodec().Encode(tile).value());
}

void TileServer::PutNames(std::string_view geohash, std::string_view language,
                          const LanguageValues& names) {
  // Language "en" for cell "u2" is served at "/geodata/v1/u2/values_en.pb".
  Put(geohash, "values_" + std::string(language) + ".pb", NameCodec().Encode(names).value());
}

void TileServer::PutNative(std::string_view geohash, const LanguageValuesByLang& names) {
  Put(geohash, "values_native.pb", MultiLangCodec().Encode(names).value());
}

void TileServer::AnswerWith(std::string_view geohash, std::string_view name, int status) {
  std::lock_guard lock(impl_->mu);
  impl_->files.insert_or_assign(PathOf(geohash, name), std::pair(status, std::string()));
}

void TileServer::Delay(std::string_view geohash, std::string_view name,
                       std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->delays.insert_or_assign(PathOf(geohash, name), delay);
}

void TileServer::Stop() { impl_->StopServing(); }

std::vector<std::string> TileServer::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::multimap<std::string, std::string> TileServer::LastHeaders() const {
  std::lock_guard lock(impl_->mu);
  return impl_->last_headers;
}

// Leaves the headers of the latest request in place.
void TileServer::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

}  // namespace brendolax::geocoding::testing
