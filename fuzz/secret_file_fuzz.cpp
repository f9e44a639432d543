// The secret store's file as another process may have left it, then one change: a
// damaged file is an error, and an entry written reads back as written.
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/db/repo/secret_store.h"
#include "fuzz/harness.h"

using namespace brendolax;

namespace {

const std::string& StorePath() {
  static const std::string path = [] {
    std::string dir = "/tmp/bx-secret-fuzz-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return dir + "/secrets.json";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view name = input.TakeField();
  const std::string_view value = input.TakeField();
  {
    std::ofstream file(StorePath(), std::ios::binary | std::ios::trunc);
    file << input.rest();
  }
  db::FileSecretStore store(StorePath());
  if (!store.Get(name)) return 0;
  if (store.Set(name, value)) {
    const auto back = store.Get(name);
    BX_FUZZ_CHECK(back && *back == std::optional<std::string>(std::string(value)));
  }
  return 0;
}
