/*
 * IsZipMemberPath alone picks the opener; BX_TRY unwraps the concrete reader, which then converts
 * to the common pointer type, or returns the error.
 */
#include "core/platform/readers/original_reader.h"

#include "core/platform/readers/file_reader.h"
#include "core/platform/readers/zip_path.h"
#include "core/platform/readers/zip_reader.h"

namespace brendolax::platform {

base::Result<media::ReadCloserWithSizePtr> OpenOriginal(const std::string& reference) {
  if (IsZipMemberPath(reference)) return BX_TRY(NewZipFileReader(reference));
  return BX_TRY(NewPathReadCloserSizer(reference));
}

}  // namespace brendolax::platform
