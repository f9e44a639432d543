/*
 * Keeps a list of temporary and target pairs that are still open. Commit takes a pair off only
 * after dealing with it, so the destructor unlinks just what is left.
 */
#include "core/platform/tools/tool_outputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/utils/path_error.h"
#include "core/utils/process/partial_file.h"

namespace brendolax::platform {

ToolOutputs::~ToolOutputs() {
  for (const auto& [temporary, target] : outputs_) ::unlink(temporary.c_str());
}

std::string ToolOutputs::Add(const std::string& target) {
  outputs_.emplace_back(utils::PartialPathFor(target), target);
  return outputs_.back().first;
}

base::Result<> ToolOutputs::Commit() {
  while (!outputs_.empty()) {
    // This is a copy, because `target` is still needed after pop_back has destroyed the entry.
    const auto [temporary, target] = outputs_.back();
    if (std::rename(temporary.c_str(), target.c_str()) != 0 && errno != ENOENT) {
      return utils::PathError("rename", temporary, errno);
    }
    outputs_.pop_back();
    utils::RemoveStalePartials(target);
  }
  return base::Ok();
}

}  // namespace brendolax::platform
