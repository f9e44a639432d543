/*
 * Looks a tool up in a fixed order: the override folder, the running program's own folder, then
 * the system folder. The first and last are taken without checking that the file exists, so a
 * missing tool shows only when it is started.
 */
#include "core/platform/tools/tool_path.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include "core/platform/paths.h"

namespace brendolax::platform {

namespace {

constexpr const char* kSystemToolFolder = "/usr/bin/";

std::mutex override_mu;
std::optional<std::string> override_folder;  // guarded by override_mu

// The folder of the running program from the kernel, not from argv[0], which the caller
// of exec chooses freely.
const std::string& ExecutableFolder() {
  static const std::string folder = [] {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path silently, so a full buffer counts as failure. The empty result
    // makes FindTool skip this folder.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::string();
    return DirectoryOf(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }();
  return folder;
}

}  // namespace

std::string FindTool(const std::string& name, const std::string& executable_folder) {
  if (!executable_folder.empty()) {
    std::string beside = executable_folder + "/" + name;
    if (IsRegularFile(beside)) return beside;
  }
  return kSystemToolFolder + name;
}

std::string GetExecutablePath(const std::string& name) {
  {
    std::lock_guard lock(override_mu);
    // The path is built under the lock, as another thread may replace the folder.
    if (override_folder) return *override_folder + "/" + name;
  }
  return FindTool(name, ExecutableFolder());
}

void SetToolDirectoryOverride(std::optional<std::string> folder) {
  std::lock_guard lock(override_mu);
  override_folder = std::move(folder);
}

}  // namespace brendolax::platform
