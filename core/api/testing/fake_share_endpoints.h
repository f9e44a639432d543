// The received-share endpoints of the stateful fake: the stream of shares other
// accounts made with this one, the stream of the media in them, and leaving a share,
// which marks it ended so that it comes again with status 1. Deleting a share this
// account made (DELETE "/api/v1/share?id=") is answered and changes nothing.
#pragma once

namespace brendolax::api::testing {

class StatefulFake;

void InstallShareEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
