// Delivery of pending crash events to the service: one POST of a JSON body.
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::crash {

// Posts `body` as "application/json" to `url` and succeeds on a 2xx answer. The whole
// exchange gets `timeout`. The peer's certificate is verified and redirects are not
// followed (a 3xx is a rejection like any other status), so events reach only the
// address they were meant for. No credentials are sent.
base::Result<> PostCrashReports(const std::string& url, const std::string& body,
                                base::Duration timeout);

}  // namespace brendolax::crash
