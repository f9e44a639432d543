// The files of media as they were imported, downloaded from the service (api/download.h)
// and opened with the medium key: a photo's original whole, a video's joined from the
// segments of its playlist.
//
// A file written to disk goes to a temporary file beside the target and is renamed onto
// it once complete: a failure at any point leaves whatever was at the target.
#pragma once

#include <string>

#include "core/api/api_client.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/progress/updater.h"

namespace brendolax::sync {

// The medium's file as it was imported, at `target`: a photo's "orig", a video's joined
// from the segments of its playlist. Returns `target`.
base::Result<std::string> DownloadOriginalMedia(const base::Context& ctx, const db::Medium& medium,
                                                const api::ApiClient& client,
                                                const std::string& target,
                                                progress::Updater& progress);
// The video part of a live photo ("live_orig") at `target`. Returns `target`.
base::Result<std::string> DownloadLivePhotoVideoSidecar(const base::Context& ctx,
                                                        const db::Medium& medium,
                                                        const api::ApiClient& client,
                                                        const std::string& target,
                                                        progress::Updater& progress);

}  // namespace brendolax::sync
