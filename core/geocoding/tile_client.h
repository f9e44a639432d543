// The HTTP GET of tile and name files from the tile endpoint.
//
// The endpoint is outside our control, so every exchange is bounded: a connect time-out,
// a floor on the transfer speed (a stalled download ends instead of hanging an indexing
// worker) and a cap on the body. Peers are verified (certificate and host name), only
// http and https are spoken, redirects are not followed and no headers of our own are
// sent. Connections are reused through the process-wide curl pool.
//
// An endpoint that cannot be reached (no network, a name that does not resolve, a refused
// connection, no answer in time) is not asked again for a while: without network every
// request would wait for its own time-out, and an indexing run would pay that for each
// photo.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/geocoding/retrievers.h"

namespace brendolax::geocoding {

struct TileClientLimits {
  base::Duration connect_timeout = std::chrono::seconds(15);
  // A transfer slower than `low_speed_bytes` per second for `low_speed_time` is dropped.
  long low_speed_bytes = 1024;
  base::Duration low_speed_time = std::chrono::seconds(30);
  // The largest tiles hold a few megabytes of outlines.
  size_t max_body_bytes = size_t{64} << 20;
  // After a request that did not reach the endpoint, requests fail at once for this long;
  // the first one after it asks the endpoint again.
  base::Duration unreachable_back_off = std::chrono::minutes(5);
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
  // address; a cancelled context's error is kept as the cause. Within the back-off after
  // a request that did not reach the endpoint, nothing is sent and the error carries
  // EndpointUnreachable, as that request's did.
  base::Result<TileResponse> Get(const base::Context& ctx, const std::string& url) const;

  // Whether requests fail at once now, within the back-off of an unreachable endpoint.
  bool Unreachable() const;

 private:
  struct Outage {
    base::SteadyTime since;
    base::SteadyTime retry_at;
    std::string cause;  // the text of the failure that began the back-off
  };
  std::optional<Outage> CurrentOutage() const;
  base::Error Unreached(const std::string& url, std::string cause) const;

  TileClientLimits limits_;
  mutable std::mutex mu_;
  mutable std::optional<Outage> outage_;  // until the endpoint answers again
};

}  // namespace brendolax::geocoding
