// The tree the folder-walk benchmarks read: 20 folders of 50 folders of 100 empty files,
// nine in ten of them media. It is made on the first run in the temporary folder and kept
// for the runs after it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/base/format.h"

namespace brendolax::platform {

inline constexpr int kWalkTopFolders = 20;
inline constexpr int kWalkSubFolders = 50;
inline constexpr int kWalkFilesPerFolder = 100;
inline constexpr int kWalkFiles = kWalkTopFolders * kWalkSubFolders * kWalkFilesPerFolder;
// Nine in ten files are media; the marker of a complete tree is hidden.
inline constexpr int kWalkMedia = kWalkFiles / 10 * 9;

inline const std::string& WalkTree() {
  static const std::string root = [] {
    namespace fs = std::filesystem;
    constexpr const char* kExtensions[] = {"jpg", "jpg", "heic", "jpg", "mov",
                                           "jpg", "png", "mp4",  "jpg", "txt"};
    const std::string path = (fs::temp_directory_path() / "bx-folder-walk-100000").string();
    const std::string done = path + "/.complete";
    if (fs::exists(done)) return path;
    fs::remove_all(path);
    for (int top = 0; top < kWalkTopFolders; ++top) {
      for (int sub = 0; sub < kWalkSubFolders; ++sub) {
        const std::string folder = base::Sprintf("%s/%02d/%02d", path, top, sub);
        fs::create_directories(folder);
        for (int i = 0; i < kWalkFilesPerFolder; ++i) {
          const std::string file = base::Sprintf("%s/p%03d.%s", folder, i, kExtensions[i % 10]);
          close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        }
      }
    }
    close(open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    return path;
  }();
  return root;
}

}  // namespace brendolax::platform
