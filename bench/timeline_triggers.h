// The peer of a benchmark that writes media: the same library without the triggers that
// keep the timeline's hours, so that one run shows what they cost the writes.
#pragma once

#include <string>

#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::bench {

inline void DropTimelineHourTriggers(const db::testing::RepoFixture& library) {
  for (const char* trigger :
       {"timeline_hours_insert", "timeline_hours_delete", "timeline_hours_update"}) {
    library.Exec(std::string("DROP TRIGGER ") + trigger);
  }
}

}  // namespace brendolax::bench
