// A temporary folder for a test, removed with its content when the fixture goes.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::base::testing {

class TempFolder {
 public:
  TempFolder();
  // Inside `parent` instead of the system's temporary directory.
  explicit TempFolder(const std::string& parent);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The absolute path of `name` inside the folder.
  std::string Join(std::string_view name) const;
  // Writes `content` to `name` inside the folder (its folders made) and gives its path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace brendolax::base::testing
