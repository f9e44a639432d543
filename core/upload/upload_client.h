// The HTTP client of file transfers, separate from the service client: its own curl
// handles, each lent to one transfer at a time and kept between transfers with its
// connection, at most 15 idle per host, so that the threads of a medium's upload reuse
// connections without ever sharing one (libcurl's rule for its connection caches).
//
// Every request is one PUT of a body of announced length: no proxy, no redirect followed,
// only http and https, no "Expect: 100-continue" (the body follows the headers at once),
// 120 s for the whole exchange, at most 30 s in which no byte moves either way (a host
// that stalls midway), and cancellation through the transfer's progress calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/io.h"
#include "core/base/time.h"

namespace brendolax::upload {

// The address as log lines and error texts show it: without its query and fragment,
// which carry the one-upload grant.
std::string AddressWithoutQuery(std::string_view url);

struct UploadRequest {
  std::string url;  // the full address, grant included
  std::string content_type;
  std::string checksum_header;  // sent as "X-Checksum-XXH3" when not empty
  int64_t content_length = 0;
  base::Reader* body = nullptr;  // must yield exactly content_length bytes
};

struct UploadReply {
  int status = 0;
  std::string body;  // the start of the reply's body, at most 64 KiB
};

class UploadClient {
 public:
  static constexpr base::Duration kRequestTimeout = std::chrono::seconds(120);
  static constexpr base::Duration kStallLimit = std::chrono::seconds(30);
  static constexpr size_t kMaxIdlePerHost = 15;

  explicit UploadClient(base::Duration timeout = kRequestTimeout,
                        base::Duration stall_limit = kStallLimit);
  ~UploadClient();
  UploadClient(const UploadClient&) = delete;
  UploadClient& operator=(const UploadClient&) = delete;

  // Sends the body and returns the reply, whatever its status. A transport failure, the
  // time-out, a stall and the context's end come back as errors that name no address (the
  // caller names it without its grant); a body that fails to read ends the transfer with the
  // body's own error.
  base::Result<UploadReply> Put(const base::Context& ctx, const UploadRequest& request) const;

  // Idle handles kept for this address's host.
  size_t IdleFor(std::string_view url) const;

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
  base::Duration timeout_;
  base::Duration stall_limit_;
};

std::shared_ptr<UploadClient> SetupUploadClient();

}  // namespace brendolax::upload
