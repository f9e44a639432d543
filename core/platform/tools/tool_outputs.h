// The files a tool writes, written aside: the tool gets a temporary path beside each
// target, and the targets are replaced only once the tool has succeeded. A run that
// fails or is cut off (a time-out, a cancelled task) leaves nothing at a target, where
// a half-written file would be taken for the whole one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/base/error.h"

namespace brendolax::platform {

class ToolOutputs {
 public:
  ToolOutputs() = default;
  // Removes every temporary that was not committed.
  ~ToolOutputs();
  ToolOutputs(const ToolOutputs&) = delete;
  ToolOutputs& operator=(const ToolOutputs&) = delete;

  // The path to hand the tool in place of `target`: beside it, with its extension.
  std::string Add(const std::string& target);
  // Renames every temporary onto its target, then removes the stale temporaries of
  // earlier, killed runs. A temporary the tool did not write leaves its target as it
  // was, for the caller's check of what the tool made.
  base::Result<> Commit();

 private:
  std::vector<std::pair<std::string, std::string>> outputs_;  // temporary, target
};

}  // namespace brendolax::platform
