/*
 * Has mkdtemp fill in the X's of a name under the system's temporary folder, and removes that tree
 * on destruction, ignoring errors.
 */
#include "core/platform/mp4ffseg/testing/scratch_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace brendolax::mp4ffseg {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mp4ffseg_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace brendolax::mp4ffseg
