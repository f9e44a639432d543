// The files of media on the stateful fake's storage: sealed bodies by medium,
// representation and chunk, reached from the service's media address through a
// redirect as the service hands them out, and the HLS playlists of video
// representations. The knobs change how those addresses answer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/api/id.h"

namespace brendolax::api::testing {

// Where the fake's storage serves a file; its query names the file and the hop.
inline constexpr std::string_view kFakeStoragePath = "/storage/file";

struct MediaFiles {
  // Sealed bodies by medium, representation and chunk (empty for a whole
  // representation), shared with the replies that send them.
  std::map<std::tuple<int64_t, std::string, std::string>, std::shared_ptr<const std::string>>
      bodies;
  // Playlists by medium and representation.
  std::map<std::pair<int64_t, std::string>, std::string> playlists;

  // Redirects before the file: 1 as the service answers, 0 serves the file at the media
  // address itself, more chain further redirects of the storage.
  int redirects = 1;
  // The file goes in chunks, without a Content-Length.
  bool chunked = false;
  // What the storage's Location starts with: empty for a path on the fake, else an
  // origin ("http://localhost:1234", "https://storage.example") before the path.
  std::string location_origin;

  void Put(ID id, std::string rep, std::string chunk, std::string sealed) {
    bodies[{id.Value(), std::move(rep), std::move(chunk)}] =
        std::make_shared<const std::string>(std::move(sealed));
  }
};

}  // namespace brendolax::api::testing
