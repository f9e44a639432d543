// Addresses at the local media web service, which fetches a representation from
// the service, decrypts it and caches it when a shell opens the address. Every
// address carries the web service's per-run token, so none may be logged or
// shown as it stands: WithoutToken gives the text for log and progress lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::library {

// Where the local media web service listens and the token it asks for.
struct WebServiceAddress {
  std::string base_url;
  std::string token;
};

// "<base>/api/v1/media/url?id=<id>&rep=<rep>&token=<token>". The service id
// must be an unsigned 64-bit decimal number and is written back in plain
// decimal, so that nothing else ever lands in the query; otherwise "invalid
// remote id %q".
base::Result<std::string> PictureAddress(const WebServiceAddress &web, std::string_view remote_id,
                                         std::string_view rep);
// "<base>/api/v1/hls/rep?id=<id>&token=<token>", the id checked as above.
base::Result<std::string> VideoAddress(const WebServiceAddress &web, std::string_view remote_id);
// "<base>/api/v1/face?id=<face id>&token=<token>".
std::string FaceAddress(const WebServiceAddress &web, int64_t face_id);

// The address with the value of its "token" parameter left out.
std::string WithoutToken(std::string_view address);

}  // namespace brendolax::library
