// Archives whose entries are deflated, written with libzip: what a zip bomb
// needs, a small file whose entries inflate to far more.
#pragma once

#include <string>
#include <vector>

#include "core/platform/testing/zip_fixture.h"

namespace brendolax::platform::testing {

// Writes the entries, deflated and in this order, as a zip archive at `path`.
void WriteDeflatedZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace brendolax::platform::testing
