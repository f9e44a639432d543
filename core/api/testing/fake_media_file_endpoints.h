// The media addresses of the stateful fake: "/api/v1/media/url" answers with a redirect
// to the fake's storage, which serves the sealed file (MediaFiles in the state, with
// its knobs: no redirect, chained redirects, a Location on another origin, a body
// without Content-Length), and "/api/v1/hls/rep" serves the playlists.
#pragma once

namespace brendolax::api::testing {

class StatefulFake;

void InstallMediaFileEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
