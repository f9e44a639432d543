// How a medium is filed into the local collections of its groups, on the
// transaction that writes the medium: device and folder items into the album of
// each group (found without regard to case, else created with a fresh key;
// bursts and the generic folder names get none), Takeout items into the
// collections their import created first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/db/repo/intake_links.h"

namespace brendolax::intake {

// The medium becomes the cover of each album that has none; a membership that
// exists is no failure. The first failure ends the filing.
base::Result<> LinkLocalCollections(const db::IntakeLinks& links, int64_t media_id,
                                    const std::string& item_name,
                                    const std::vector<std::string>& collections);

// Each name must name a collection already ("imported collection not found:
// %q").
base::Result<> LinkImportedCollections(const db::IntakeLinks& links, int64_t media_id,
                                       const std::vector<std::string>& collections);

}  // namespace brendolax::intake
