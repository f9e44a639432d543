// Whether the caller at the far end of a loopback connection still reads.
//
// A caller that shuts down only its sending side and one that closes its socket send the
// same end of stream, and nothing on this side of the connection tells them apart until
// an answer is written. On loopback both ends live in this machine's kernel, which says
// how far the far end has shut its socket down.
#pragma once

#include "core/base/error.h"

namespace brendolax::webservice {

// Whether the far end of `fd`, a connected IPv4 socket on loopback, can still receive:
// true when it has only shut down its sending side (or nothing), false once it has
// closed its socket or is gone. Fails when the kernel gives no answer (a system without
// socket diagnostics).
[[nodiscard]] base::Result<bool> PeerStillReads(int fd);

}  // namespace brendolax::webservice
