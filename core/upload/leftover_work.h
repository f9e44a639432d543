// What uploads cut off with their process (a kill, a crash) left on disk: the folders of
// video work in the data folder ("uploads/<id>": the transcode, its segments, the stills)
// and of zip members staged for upload in the cache folder ("takeout/upload_<id>"). An
// upload that ends removes its own; one that was cut off never comes back for them when
// its medium was confirmed first.
#pragma once

#include <string>

#include "core/base/log.h"

namespace brendolax::upload {

// Removes every such folder, nothing else in those places. Only a start, before any
// upload of this process runs and with no other process on the folders, may call it.
// Failures are logged and passed over: a leftover costs room, nothing else. Returns how
// many folders went.
int RemoveLeftoverUploadWork(const std::string& data_directory, const std::string& cache_directory,
                             const base::Logger& logger);

}  // namespace brendolax::upload
