/*
 * Writes zip fixtures through libzip and reports failures as fatal gtest failures.
 */
#include "core/platform/testing/deflated_zip.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace brendolax::platform::testing {

// A failed ASSERT returns from this function only, so the caller runs on unless it checks for
// fatal failures itself.
void WriteDeflatedZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  ASSERT_NE(archive, nullptr) << path;
  for (const ZipEntry& entry : entries) {
    // The buffers are read when the archive closes; `entries` outlives that.
    zip_source_t* source =
        zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << entry.name;
    // Compression is set per entry, by the index it was just added under; 1 is deflate's fastest
    // level.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  ASSERT_EQ(zip_close(archive), 0) << path;
}

}  // namespace brendolax::platform::testing
