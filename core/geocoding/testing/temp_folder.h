// A fresh folder under the test temporary directory, removed with everything in it when
// the object goes.
#pragma once

#include <string>

namespace brendolax::geocoding::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace brendolax::geocoding::testing
