// One HTTP exchange on a curl session lent from the idle ones (curl_sessions.h).
//
// Redirects are never followed (a 3xx comes back as the reply), no cookie store is
// kept, only http and https are spoken, curl adds none of its own headers ("Accept",
// "Expect: 100-continue", a form "Content-Type"), and the exchange ends as soon as the
// context does.
#pragma once

#include "core/api/http_message.h"
#include "core/api/rest_client_error.h"
#include "core/base/context.h"

namespace brendolax::api {

// Sends `request` and returns its reply, whatever the status. `timeout` bounds the
// whole exchange. Transport failures, the time-out and cancellation come back as
// errors naming the method and the (redacted) address, with a RestClientError detail
// that holds their class; the last two carry base::ErrDeadlineExceeded() and the
// context's error as their causes. A failure of the request's body sink comes back as
// the sink gave it.
base::Result<HttpResponse> PerformExchange(const base::Context& ctx, const HttpRequest& request,
                                           base::Duration timeout);

// The class of a failed transfer: curl's result code and the operating system's error
// number of the connection (0 when there is none).
TransportFailure ClassifyCurlFailure(int curl_code, long os_errno);

}  // namespace brendolax::api
