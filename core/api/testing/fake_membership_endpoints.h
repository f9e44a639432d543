// The membership endpoints of the stateful fake: the stream of media in collections
// (the default collection's among them, as the service's stream carries them), and
// the additions and removals, the removals a DELETE with a JSON body.
//
// An addition or removal puts the membership at the end of the stream with the new
// status; an addition keeps the sealed medium key it carries (membership_keys).
#pragma once

namespace brendolax::api::testing {

class StatefulFake;

void InstallMembershipEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
