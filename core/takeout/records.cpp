#include "core/takeout/records.h"

namespace brendolax::takeout {

int FileInfo::Compare(const FileInfo& other) const {
  if (const int c = file_name.compare(other.file_name); c != 0) return c;
  return file_path.compare(other.file_path);
}

}  // namespace brendolax::takeout
