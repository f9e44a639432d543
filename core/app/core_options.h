// How a core is made: the host, the logger and level the caller brings, and the
// seam that points the service's addresses elsewhere before anything is built
// (tests aim the crash upload, the login links and the geocoding tiles at a
// fake on 127.0.0.1).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/logging/handler.h"

namespace brendolax::app {

struct CoreOptions {
  // Absent: the container makes its own (a handler over the host's logger at
  // WARN).
  std::optional<base::Logger> logger;
  std::shared_ptr<logging::DefaultLeveler> leveler;
  // Replaces the base address of the stored environment, for the service
  // client, the crash upload and the login links.
  std::optional<std::string> base_url;
  // Replaces the build's endpoint of the geocoding tiles.
  std::optional<std::string> tile_endpoint;
  // Whether a desktop host without a text-recognition runner gets one when
  // tesseract loads here (tests of other things skip the load).
  bool probe_text_recognition = true;
  // The environment a start without a stored account selects and stores ("PROD", "TEST",
  // "LOCAL", ...); with an account the stored one stays.
  std::string environment = "PROD";
  // The crash handler's bound on one send of its pending events.
  std::optional<base::Duration> crash_send_timeout;
  // The service client's time-out of one call, 20 s when absent; tests shorten it.
  std::optional<base::Duration> request_timeout;
};

}  // namespace brendolax::app
