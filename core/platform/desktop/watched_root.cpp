/*
 * Tells a folder that stands as it was from one whose drive is away, by listing it and by
 * comparing device numbers from stat. WatchedFolderStands lists first, and looks at devices only
 * when one was recorded for the folder.
 */
#include "core/platform/desktop/watched_root.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

namespace {

// Whether the folder holds an entry other than "." and "..".
base::Result<bool> ListsSomething(const std::string& folder) {
  DIR* opened = ::opendir(folder.c_str());
  if (opened == nullptr) return utils::PathError("open", folder, errno);
  bool found = false;
  while (const dirent* entry = ::readdir(opened)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      found = true;
      break;
    }
  }
  ::closedir(opened);
  return found;
}

}  // namespace

std::optional<uint64_t> DeviceOf(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_dev);
}

std::optional<uint64_t> MountedDeviceOf(const std::string& folder) {
  const std::optional<uint64_t> device = DeviceOf(folder);
  // The kernel resolves "..", so for a link this is the parent of the link's target, not of the
  // link.
  const std::optional<uint64_t> parent = DeviceOf(folder + "/..");
  if (!device || !parent || device == parent) return std::nullopt;
  return device;
}

base::Result<> WatchedFolderStands(const SyncDirectory& directory) {
  const bool lists = BX_TRY(ListsSomething(directory.Path));
  if (!lists) return base::Error("it lists nothing");
  if (directory.Device) {
    const std::optional<uint64_t> device = DeviceOf(directory.Path);
    // Recorded 40, now 41 with parent 8: a drive under a new number, which stands. Now 8 with
    // parent 8: the bare mount point, which fails.
    if (device != directory.Device && device == DeviceOf(directory.Path + "/..")) {
      return base::Error("it is no longer the mount point of the drive its files were found on");
    }
  }
  return base::Ok();
}

}  // namespace brendolax::platform
