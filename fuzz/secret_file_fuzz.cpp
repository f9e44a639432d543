// The secret store's file as another process may have left it, then one change: a
// damaged file is an error, and an entry written reads back as written.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/db/repo/secret_store.h"
#include "fuzz/harness.h"

using namespace brendolax;

namespace {

// One folder for the process, in memory where the system has a memory file system: the
// store syncs every change and its folder to disk, which on a disk made each input cost
// tens of milliseconds. Emptied after every input (a damaged file is set aside beside
// the store, under a new name each time) and removed at exit.
struct Folder {
  Folder() {
    std::error_code error;
    const char* tmp = std::getenv("TMPDIR");
    const std::string root = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm"
                             : tmp != nullptr && *tmp != '\0'                 ? tmp
                                                                              : "/tmp";
    std::string dir = root + "/bx-secret-fuzz-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    path = dir;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

void Empty(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view name = input.TakeField();
  const std::string_view value = input.TakeField();
  static const Folder folder;
  const std::string path = (folder.path / "secrets.json").string();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << input.rest();
  }
  db::FileSecretStore store(path);
  if (store.Get(name) && store.Set(name, value)) {
    const auto back = store.Get(name);
    BX_FUZZ_CHECK(back && *back == std::optional<std::string>(std::string(value)));
  }
  Empty(folder.path);
  return 0;
}
