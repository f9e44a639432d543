// Grid query ids from the user interface ("person:12") and the id lists of selections
// ("1,2,3"): a number read back writes as a text that reads the same number.
#include <string>

#include "core/db/repo/grid_source.h"
#include "core/utils/number/id_list.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view prefix = input.TakeField();
  const std::string_view query = input.rest();
  if (const auto id = db::ParseGridQueryID(query, prefix)) {
    const std::string again = std::string(prefix) + ":" + std::to_string(*id);
    const auto back = db::ParseGridQueryID(again, prefix);
    BX_FUZZ_CHECK(back && *back == *id);
  }
  if (const auto ids = utils::IDListFromString(query)) {
    BX_FUZZ_CHECK(!ids->empty());
  }
  return 0;
}
