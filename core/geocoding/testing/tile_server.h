// A tile endpoint on 127.0.0.1 (a free port) for tests: serves the files put into it at
// "/geodata/v1/<geohash>/<name>", answers 404 for any other path, and records the path
// of every request in the order received.
//
//   TileServer server;
//   server.PutTile("u2", tile);
//   auto retriever = NewCacheRetriever(dir, server.BaseUrl(), client, codec);
//   EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/geodata/v1/u2/location.pb"}));
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/geocoding/records.h"

namespace brendolax::geocoding::testing {

class TileServer {
 public:
  // Listens at once; stops when destroyed.
  TileServer();
  ~TileServer();
  TileServer(const TileServer&) = delete;
  TileServer& operator=(const TileServer&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string BaseUrl() const;

  // Serves `bytes` (with status 200) at the cell's file.
  void Put(std::string_view geohash, std::string_view name, std::string bytes);
  // The same, encoded with the codecs' own encoders.
  void PutTile(std::string_view geohash, const GeoHashData& tile);
  void PutNames(std::string_view geohash, std::string_view language, const LanguageValues& names);
  void PutNative(std::string_view geohash, const LanguageValuesByLang& names);
  // Answers the cell's file with this status and an empty body.
  void AnswerWith(std::string_view geohash, std::string_view name, int status);
  // Answers the cell's file only after `delay`, holding no other request up: requests
  // made at about the same time all reach the endpoint within that window, as those of
  // workers that overlap.
  void Delay(std::string_view geohash, std::string_view name, std::chrono::milliseconds delay);

  // Closes the port: every later request fails to connect, as offline.
  void Stop();

  // Request paths, oldest first.
  std::vector<std::string> Requests() const;
  void ClearRequests();
  // The header lines of the latest request.
  std::multimap<std::string, std::string> LastHeaders() const;

  // The path of a cell's file, as Requests lists it.
  static std::string PathOf(std::string_view geohash, std::string_view name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brendolax::geocoding::testing
