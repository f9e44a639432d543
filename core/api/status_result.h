// What a service call answers, without the JSON codec that fills it: the outcome of a
// call read by status, the absent body and the absent reply.
//
// A body is "given" whenever a call passes a request record, even an absent one:
// `kNullBody` is sent as the JSON text "null".
#pragma once

#include <cstddef>
#include <optional>

#include "core/base/error.h"

namespace brendolax::api {

inline constexpr std::nullptr_t kNullBody = nullptr;

// The outcome of the calls that create media and confirm uploads, which callers read
// by status first: 409 means the medium exists already (the conflict reply is
// decoded), 507 that the storage quota is exhausted.
//
//   expected status, reply decoded     reply, 200, no error
//   no status failure (transport, time-out, cancellation, encoding, decoding)
//                                      the fresh reply as far as decoded, 200, error
//   status 409                         the conflict body decoded, 409, decoding error
//   any other status                   no reply, that status, the RestClientError
template <class Reply>
struct [[nodiscard]] StatusResult {
  std::optional<Reply> reply;
  int status = 200;
  std::optional<base::Error> error;
};

namespace rest_internal {

// Marks a call without a request record or without a reply record.
struct None {};

}  // namespace rest_internal

}  // namespace brendolax::api
