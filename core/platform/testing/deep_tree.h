// A folder nested so deep that its path passes PATH_MAX: it exists, but no call that
// takes its path can open it, whoever runs the test (permissions do not stop root).
#pragma once

#include <string>

namespace brendolax::platform::testing {

class DeepTree {
 public:
  // Makes the chain of folders below `parent`, with `file_name` in the deepest one.
  DeepTree(const std::string& parent, const std::string& file_name);
  // Removes the chain through open folders, as its paths cannot be used.
  ~DeepTree();
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  // The path of the first folder of the chain that cannot be opened by its path.
  const std::string& unreachable() const { return unreachable_; }

 private:
  std::string parent_;
  std::string unreachable_;
};

}  // namespace brendolax::platform::testing
