// Whether a watched folder is there as it was when its files were found: a drive that is
// not mounted leaves its mount point behind, an empty folder that can be read, or one with
// whatever was written into it meanwhile, on the drive that holds the mount point. Files
// that are missing from such a folder are out of reach, not deleted.
//
// A drive plugged in again may come back under another device number; only a folder that
// was a mount point and is now on the device of its parent folder is a drive not mounted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/error.h"
#include "core/platform/records.h"

namespace brendolax::platform {

// The device that holds `folder`; none when it cannot be examined.
std::optional<uint64_t> DeviceOf(const std::string& folder);

// The device of `folder` when it is a mount point (on another device than its parent
// folder); none otherwise, or when either cannot be examined.
std::optional<uint64_t> MountedDeviceOf(const std::string& folder);

// Fails, saying why ("it lists nothing", ...), when `directory` cannot be opened, lists
// nothing, or was recorded as a mount point and now is on its parent folder's device.
base::Result<> WatchedFolderStands(const SyncDirectory& directory);

}  // namespace brendolax::platform
