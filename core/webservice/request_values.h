// What the handlers read from a request and how they answer with bytes.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/api/id.h"
#include "core/base/error.h"

namespace brendolax::webservice {

// The service's id of a medium in "id"; none when it is no unsigned decimal number.
std::optional<api::ID> RemoteIdParam(const httplib::Request& req);
// A local id (of a face) in "id": an unsigned decimal number that fits 63 bits.
std::optional<int64_t> LocalIdParam(const httplib::Request& req);
// The signed decimal chunk number; "invalid mediaDataContent id %s: %w" otherwise.
base::Result<int64_t> ParseChunkNumber(std::string_view text);

// The request's path and query with the value of every "token" parameter left out, for
// log lines; a name is "token" as the server decodes it, whatever its escapes.
std::string TargetWithoutToken(std::string_view target);

// 200 with the bytes, their type and whether the cache gave them.
void WriteCachedBody(httplib::Response& res, std::span<const uint8_t> bytes, bool cache_hit,
                     const std::string& content_type);

}  // namespace brendolax::webservice
