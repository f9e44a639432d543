// A second look at one media source: the host lists the folder (or bucket, or
// album) again as one page, every item goes through the intake, and only when
// all of them went in does the host learn the page's cursor, which the desktop
// keeps as the folder's last scan time. A rescan that ends early commits
// nothing, so the next one starts from the same place.
#pragma once

#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/intake/media_intake.h"
#include "core/platform/platform.h"

namespace brendolax::intake {

class FolderRescan {
 public:
  // `host` is the host the shell handed over, so that its commit step is
  // reachable (hosts without one commit nothing). Both must outlive the rescan.
  FolderRescan(platform::Platform& host, MediaIntake& intake) : host_(host), intake_(intake) {}

  // Runs on the caller's thread and stops at the next item once `ctx` ends;
  // the items taken in before stay in the library.
  base::Result<> Rescan(const base::Context& ctx, const std::string& folder);

 private:
  base::Result<> TakeIn(const base::Context& ctx, const std::string& folder);

  platform::Platform& host_;
  MediaIntake& intake_;
};

}  // namespace brendolax::intake
