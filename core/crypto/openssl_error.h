// The text of OpenSSL's failures, for errors that pass a library failure on.
#pragma once

#include <string_view>

#include "core/base/error.h"

namespace brendolax::crypto {

// An error "<what>: <OpenSSL's reasons>", draining this thread's OpenSSL error queue so
// that a later failure does not report an old reason.
base::Error OpenSslError(std::string_view what);

}  // namespace brendolax::crypto
