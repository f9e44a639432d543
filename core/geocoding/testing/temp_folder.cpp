/*
 * Makes a uniquely named folder for a test and deletes it again with the object.
 */
#include "core/geocoding/testing/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace brendolax::geocoding::testing {

TempFolder::TempFolder() {
  std::string pattern = ::testing::TempDir() + "geocoding_XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code given, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace brendolax::geocoding::testing
