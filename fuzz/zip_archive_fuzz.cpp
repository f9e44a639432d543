// Zip archives as a Takeout import finds them: any bytes open, list, locate and read
// their members without a fault. A member is never larger than the bytes of its archive
// can hold, and every stored name finds a member of that name.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/platform/readers/zip_archive_pool.h"
#include "core/platform/readers/zip_reader.h"
#include "fuzz/harness.h"

using namespace brendolax;

namespace {

// Members read per input, and the bytes read from each: enough to pass every header.
constexpr size_t kMembersRead = 16;
constexpr size_t kBytesRead = 1 << 20;
constexpr uint64_t kMaxExpansion = 1032;

// One archive file for the whole run, removed when the process ends.
class ArchiveFile {
 public:
  ArchiveFile() {
    std::string dir = "/tmp/bx-zip-fuzz-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    dir_ = dir;
    path_ = dir + "/input.zip";
  }
  ~ArchiveFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

const ArchiveFile& Archive() {
  static const ArchiveFile file;
  return file;
}

void ReadSome(platform::ZipFileReader& reader) {
  std::vector<uint8_t> buffer(64 * 1024);
  for (size_t total = 0; total < kBytesRead;) {
    const base::Result<size_t> n = reader.Read(buffer);
    if (!n || *n == 0) return;
    total += *n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = Archive().path();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto archive = platform::ZipArchive::Open(path);
  if (archive) {
    const platform::ZipArchive& opened = **archive;
    for (uint64_t i = 0; i < opened.Count() && i < kMembersRead; ++i) {
      const std::string name(opened.Name(i));
      const std::optional<uint64_t> found = opened.Find(name);
      BX_FUZZ_CHECK(found && opened.Name(*found) == name);
      auto reader = platform::NewZipFileReader(path + "/" + name);
      if (!reader) continue;
      BX_FUZZ_CHECK(static_cast<uint64_t>((*reader)->Size()) <= size * kMaxExpansion);
      ReadSome(**reader);
      if ((*reader)->Reset()) ReadSome(**reader);
    }
  }
  // The next input is another file at the same path: nothing kept may stand for it.
  platform::CloseIdleZipArchives();
  return 0;
}
