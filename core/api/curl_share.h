// The process-wide curl share handle: one pool of connections, one DNS cache and one
// TLS session cache for every request of every thread.
#pragma once

#include <curl/curl.h>

namespace brendolax::api {

// Initialises libcurl on first use and returns the share that every easy handle of
// the service client joins (CURLOPT_SHARE). Never freed: it lives as long as the
// process, like the transports that use it.
CURLSH* SharedCurl();

}  // namespace brendolax::api
