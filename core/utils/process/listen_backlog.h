#pragma once

namespace brendolax::utils {

// The HTTP server library listens with a queue of only five pending connections, fixed
// when it was built. Twenty connections opened at once then lose some to resets or a
// second's wait for a repeated handshake. Listening again on the same socket with the
// system's largest queue widens it in place; the socket is found by the loopback port it
// listens on. Returns false where no such socket was found.
bool WidenListenBacklog(int port);

}  // namespace brendolax::utils
