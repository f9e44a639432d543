// The keywords embedded in a photo file, for the keyword labels.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::photo {

// The texts of every tag named "Subject" or "Keywords", from any source, in the order
// the reader reports them: a list gives each text trimmed, a single text each of its
// comma-separated parts trimmed. Duplicates and empty texts stay. `hint` is the file's
// extension (lower case, without the dot) where its bytes do not tell the format.
// Fails for a format the reader does not know ("unsupported image format: %s") and when
// the metadata cannot be read.
base::Result<std::vector<std::string>> ExtractPhotoTags(std::istream& in, std::string_view hint);

}  // namespace brendolax::photo
