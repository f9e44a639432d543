// A file that replaces its target only once it is complete.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "core/base/error.h"

namespace brendolax::platform {

// Written under a unique name beside the target (utils::PartialPathFor), renamed over it
// by Commit, which also removes what killed writes of the target left; removed when it
// goes uncommitted.
class OutputFile {
 public:
  // Fails with the system's error for the temporary file ("open <path>: …").
  static base::Result<OutputFile> Create(const std::string& target, mode_t mode);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  base::Result<> Write(std::span<const uint8_t> bytes);
  // Closes the file and puts it in the target's place.
  base::Result<> Commit();

 private:
  OutputFile(int fd, std::string target, std::string temp)
      : fd_(fd), target_(std::move(target)), temp_(std::move(temp)) {}

  int fd_;
  std::string target_;
  std::string temp_;
};

}  // namespace brendolax::platform
