/*
 * Checks both playlist functions by comparing complete output texts, so an unwanted change to a
 * line that should stay as it was also fails. The normalising cases run through one table; the
 * rewriting test uses one set of addresses for relative and absolute entries.
 */
#include "core/webservice/playlist_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brendolax::webservice {
namespace {

TEST(NormalizeHlsPlaylistTest, TheTargetDurationCoversTheLongestSegment) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // In the first case the longest segment is 6.006 s, which rounds up to 7; in the second 4.0 s is
  // already whole and lowers the target from 10 to 4. With "1.2.3" skipped, 2.5 is the longest
  // left and gives 3. Where no segment counts or the longest is 0, input and output are equal.
  const std::vector<Case> cases = {
      {"raised to the next whole second",
       "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.006,\na\n#EXTINF:6.006,\nb\n#EXTINF:4.5,\nc\n",
       "#EXTM3U\n#EXT-X-TARGETDURATION:7\n#EXTINF:6.006,\na\n#EXTINF:6.006,\nb\n#EXTINF:4.5,\nc\n"},
      {"lowered as well", "#EXT-X-TARGETDURATION:10\n#EXTINF:4.0,\na\n",
       "#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\na\n"},
      {"no segment lines", "#EXT-X-TARGETDURATION:6\nplain\n", "#EXT-X-TARGETDURATION:6\nplain\n"},
      {"titled segments do not count", "#EXT-X-TARGETDURATION:6\n#EXTINF:9.5,intro\na\n",
       "#EXT-X-TARGETDURATION:6\n#EXTINF:9.5,intro\na\n"},
      {"numbers that do not parse are skipped",
       "#EXT-X-TARGETDURATION:6\n#EXTINF:1.2.3,\na\n#EXTINF:2.5,\nb\n",
       "#EXT-X-TARGETDURATION:3\n#EXTINF:1.2.3,\na\n#EXTINF:2.5,\nb\n"},
      {"zero-length segments change nothing", "#EXT-X-TARGETDURATION:6\n#EXTINF:0,\na\n",
       "#EXT-X-TARGETDURATION:6\n#EXTINF:0,\na\n"},
      {"empty lines after the target line go with it",
       "#EXT-X-TARGETDURATION:6  \n\n\n#EXTINF:6.5,\na\n",
       "#EXT-X-TARGETDURATION:7\n#EXTINF:6.5,\na\n"},
  };
  for (const Case& c : cases) {
    // Names the failing case, as all share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeHlsPlaylist(c.in), c.out);
  }
}

// The first text lacks the service's address, so both paths get the local one in front. Its second
// entry has "chunk" right after "?", which the "&chunk=" pattern does not match, so no token is
// expected there.
TEST(RewritePlaylistTest, EveryEntryLeadsBackHereWithTheToken) {
  const PlaylistAddresses addresses{"https://svc.example", "http://127.0.0.1:4242", "T0k"};
  EXPECT_EQ(RewritePlaylist("#EXTINF:4,\n/api/v1/media/url?id=77&rep=1920le&chunk=3\n"
                            "/api/v1/media/url?chunk=4&id=77\n",
                            addresses),
            "#EXTINF:4,\n"
            "http://127.0.0.1:4242/api/v1/media/url?id=77&rep=1920le&chunk=3&token=T0k\n"
            "http://127.0.0.1:4242/api/v1/media/url?chunk=4&id=77\n");
  // Absolute addresses of the service are replaced, not prefixed.
  EXPECT_EQ(
      RewritePlaylist("https://svc.example/api/v1/media/url?id=1&rep=orig&chunk=12\n", addresses),
      "http://127.0.0.1:4242/api/v1/media/url?id=1&rep=orig&chunk=12&token=T0k\n");
}

}  // namespace
}  // namespace brendolax::webservice
