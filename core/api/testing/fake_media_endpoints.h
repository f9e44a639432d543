// The media endpoints of the stateful fake: the media stream, the push of local media
// changes with its conflict list, the repair of anonymous uploads, and the trash.
//
// The push applies an item whose version is not below the stored one (its status,
// flags and, when it carries one, metadata record), which raises the stored version by
// one and puts the medium at the end of the stream; an item with an older version is
// not applied and comes back in the conflict list with the service's values. Items of
// media the fake does not hold are ignored.
//
// The trash request moves the media it names into the trash whatever their status; emptying
// the trash marks those of them that are in the trash deleted. Each change is a new state of
// the medium in the stream.
#pragma once

namespace brendolax::api::testing {

class StatefulFake;

void InstallMediaEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
