// The search-label endpoints of the stateful fake: the label stream, label creation
// (a new record per entry, answered in the order of the entries, short by the state's
// shortfall knob) and label updates (a new sealed record, and status 1 for "delete",
// each putting the record at the end of the stream). Updates of ids the fake does not
// hold are ignored.
#pragma once

namespace brendolax::api::testing {

class StatefulFake;

void InstallLabelEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
