// What the fuzz targets share: a property check that aborts (the fuzzer records the
// input as a crash), the splitting of one input into the parts a target needs, and a
// logger that writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include "core/base/log.h"
#include "core/base/text_handler.h"

#define BX_FUZZ_CHECK(condition)                                                            \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

namespace brendolax::fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // The first byte (0 when none is left), which targets use to pick a case.
  uint8_t TakeByte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }

  // The text up to the next NUL byte (or the end), which is consumed with it.
  std::string_view TakeField() {
    const size_t end = rest_.find('\0');
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return field;
  }

  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// For the code under test that logs: no level is ever enabled, so nothing is formatted.
inline base::Logger QuietLogger() {
  static const auto level =
      std::make_shared<const base::LevelVar>(std::numeric_limits<base::Level>::max());
  return base::Logger(std::make_shared<base::TextHandler>([](std::string_view) {}, level));
}

}  // namespace brendolax::fuzz
