// The HTTP GET of tile and name files from the tile endpoint.
//
// The endpoint is outside our control, so every exchange is bounded: a connect time-out,
// a floor on the transfer speed (a stalled download ends instead of hanging an indexing
// worker) and a cap on the body. Peers are verified (certificate and host name), only
// http and https are spoken, redirects are not followed and no headers of our own are
// sent. Connections are reused through the process-wide curl pool.
#pragma once

#include <cstddef>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::geocoding {

struct TileClientLimits {
  base::Duration connect_timeout = std::chrono::seconds(15);
  // A transfer slower than `low_speed_bytes` per second for `low_speed_time` is dropped.
  long low_speed_bytes = 1024;
  base::Duration low_speed_time = std::chrono::seconds(30);
  // The largest tiles hold a few megabytes of outlines.
  size_t max_body_bytes = size_t{64} << 20;
};

struct TileResponse {
  int status = 0;
  std::string body;
};

class TileClient {
 public:
  explicit TileClient(TileClientLimits limits = {}) : limits_(limits) {}

  // Any status comes back as a response. Transport failures, the limits and the end of
  // the context (which stops a transfer within about a second) are errors naming the
  // address; a cancelled context's error is kept as the cause.
  base::Result<TileResponse> Get(const base::Context& ctx, const std::string& url) const;

 private:
  TileClientLimits limits_;
};

}  // namespace brendolax::geocoding
