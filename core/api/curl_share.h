// The process-wide curl share handle: one DNS cache and one TLS session cache for every
// request of every thread. Connections are not shared: libcurl does not support one
// connection cache across threads (see curl_sessions.h).
#pragma once

#include <curl/curl.h>

namespace brendolax::api {

// Initialises libcurl on first use and returns the share that every easy handle of
// the service client joins (CURLOPT_SHARE). Never freed: it lives as long as the
// process, like the transports that use it.
CURLSH* SharedCurl();

}  // namespace brendolax::api
