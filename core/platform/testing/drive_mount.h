// A drive mounted at a watched folder, for tests of what happens when it is unmounted: a
// file system of its own (tmpfs) bind-mounted onto the folder, so that the folder is on
// another device while mounted and is its own empty mount point when not.
//
// The mounts live in a mount namespace of the calling thread's own, private, so that no
// other process sees them; whatever this thread starts (brendolax-cli) inherits it.
//
//   auto drive = DriveMount::Enter(folder_.Join("drive"));
//   if (!drive) GTEST_SKIP() << drive.error().Message();
//   ASSERT_TRUE(drive->MountAt(watched));
//   ...
//   ASSERT_TRUE(drive->Unmount());
#pragma once

#include <string>

#include "core/base/error.h"

namespace brendolax::platform::testing {

class DriveMount {
 public:
  // A fresh tmpfs at `drive` (created when missing), in a private namespace; fails when
  // the process may not make mounts.
  static base::Result<DriveMount> Enter(const std::string& drive);
  DriveMount(DriveMount&& other) noexcept;
  DriveMount& operator=(DriveMount&&) = delete;
  ~DriveMount();

  const std::string& drive() const { return drive_; }
  // The drive bind-mounted onto `folder` (which must exist); the folder's own content is
  // hidden until Unmount.
  base::Result<> MountAt(const std::string& folder);
  base::Result<> Unmount();

 private:
  explicit DriveMount(std::string drive) : drive_(std::move(drive)) {}

  std::string drive_;
  std::string mounted_at_;  // empty while not mounted
};

}  // namespace brendolax::platform::testing
