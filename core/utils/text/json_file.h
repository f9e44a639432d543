// Reading a record from a JSON file.
#pragma once

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/base/error.h"
#include "core/utils/path_error.h"

namespace brendolax::utils {

// Decodes the first JSON value of the file at `path` into `target` (through its
// nlohmann from_json); text after that value is not read. Fails with the error of
// opening the file or of decoding it, unchanged.
template <class T>
base::Result<> ParseJsonFromFile(const std::string& path, T& target) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return PathError("open", path, errno);
  try {
    nlohmann::json value;
    in >> value;  // stops after one value, as a stream decoder does
    value.get_to(target);
  } catch (const nlohmann::json::exception& e) {
    return base::Error(e.what());
  }
  return base::Ok();
}

}  // namespace brendolax::utils
