// A page of a host's media (a folder rescan, a phone's library) as the host
// hands it over: encoded LocalMediaItems bytes.
#pragma once

#include <string>

#include "core/base/error.h"
#include "platform.pb.h"

namespace brendolax::intake {

base::Result<::platform::LocalMediaItems> DecodeMediaPage(const std::string& bytes);

}  // namespace brendolax::intake
