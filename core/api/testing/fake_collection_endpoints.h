// The collection endpoints of the stateful fake: the collection stream, which carries
// the account's default collection too (as the service's does), and the creation,
// update and deletion of collections.
//
// An update applies when its version is not below the stored one and answers the new
// update time and version; an older version is refused with 409. A deletion marks the
// collection deleted, so that it comes again in the stream with status 1.
#pragma once

namespace brendolax::api::testing {

class StatefulFake;

void InstallCollectionEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
