// What uploads cut off with their process (a kill, a crash) left on disk: the folders of
// video work in the data folder ("uploads/<id>": the transcode, its segments, the stills)
// and of zip members staged for upload in the cache folder ("takeout/upload_<id>"). An
// upload that ends removes its own; one that was cut off never comes back for them when
// its medium was confirmed first.
#pragma once

#include <string>

#include "core/base/log.h"

namespace brendolax::db {
class RepoMedia;
}  // namespace brendolax::db

namespace brendolax::upload {

// Removes each such folder of a medium that `library` holds, named exactly as an upload of
// that medium names it. Everything else stays: a name of another shape, an id the library
// does not hold, an entry that is not a folder, and a link, whether in place of a work
// folder or of a folder above it ("uploads", the cache folder, its "takeout"): a link is
// never followed. Only a start, before any upload of this process runs and with no other
// process on the folders, may call it. Failures are logged and passed over: a leftover
// costs room, nothing else. Returns how many folders went.
int RemoveLeftoverUploadWork(const std::string& data_directory, const std::string& cache_directory,
                             db::RepoMedia& library, const base::Logger& logger);

}  // namespace brendolax::upload
