// Sends the Protocol Buffers runtime's own log lines (such as the complaint about a
// string that is not UTF-8) to the process's logger instead of standard error.
#pragma once

namespace brendolax::protobuf {

// Installs the routing once; later calls do nothing. The runtime's handler is a plain
// global, so the first call belongs to start-up, before other threads run.
void RouteLogsToDefaultLogger();

}  // namespace brendolax::protobuf
