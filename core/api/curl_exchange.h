// One HTTP exchange on a curl session lent from the idle ones (curl_sessions.h).
//
// Redirects are never followed (a 3xx comes back as the reply), no cookie store is
// kept, only http and https are spoken, curl adds none of its own headers ("Accept",
// "Expect: 100-continue", a form "Content-Type"), and the exchange ends as soon as the
// context does.
#pragma once

#include "core/api/http_message.h"
#include "core/base/context.h"

namespace brendolax::api {

// Sends `request` and returns its reply, whatever the status. `timeout` bounds the
// whole exchange. Transport failures, the time-out and cancellation come back as
// errors naming the method and the (redacted) address; the last two carry
// base::ErrDeadlineExceeded() and the context's error as their causes.
base::Result<HttpResponse> PerformExchange(const base::Context& ctx, const HttpRequest& request,
                                           base::Duration timeout);

}  // namespace brendolax::api
