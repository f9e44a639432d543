/*
 * Gives a test a tmpfs of its own and binds it onto a folder on request. Enter must succeed first,
 * since it prepares the private namespace that the later mounts rely on.
 */
#include "core/platform/testing/drive_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/base/format.h"

namespace brendolax::platform::testing {

namespace {

// Reads errno, so it must come straight after the failed call.
base::Error MountError(std::string_view what, const std::string& path) {
  return base::Errorf("%s %s: %s", what, path, std::strerror(errno));
}

}  // namespace

base::Result<DriveMount> DriveMount::Enter(const std::string& drive) {
  if (::unshare(CLONE_NEWNS) != 0) return MountError("cannot make a mount namespace for", drive);
  // Mounts made from here on must not reach the namespace the machine's other processes see.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return MountError("cannot make the mounts private for", drive);
  }
  std::filesystem::create_directories(drive);
  if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=64m") != 0) {
    return MountError("cannot mount a tmpfs at", drive);
  }
  return DriveMount(drive);
}

DriveMount::DriveMount(DriveMount&& other) noexcept
    : drive_(std::exchange(other.drive_, "")), mounted_at_(std::exchange(other.mounted_at_, "")) {}

DriveMount::~DriveMount() {
  (void)Unmount();
  // The bind goes first, then the tmpfs, which is detached even while something still uses it.
  if (!drive_.empty()) ::umount2(drive_.c_str(), MNT_DETACH);
}

base::Result<> DriveMount::MountAt(const std::string& folder) {
  if (::mount(drive_.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return MountError("cannot bind the drive onto", folder);
  }
  mounted_at_ = folder;
  return base::Ok();
}

// Does nothing when not mounted. After a failure the path is kept, so the call can be repeated.
base::Result<> DriveMount::Unmount() {
  if (mounted_at_.empty()) return base::Ok();
  if (::umount2(mounted_at_.c_str(), 0) != 0) return MountError("cannot unmount", mounted_at_);
  mounted_at_.clear();
  return base::Ok();
}

}  // namespace brendolax::platform::testing
