#include "core/viewmodels/screens/byte_text.h"

#include <algorithm>
#include <cmath>

#include "core/utils/number/byte_size.h"

namespace brendolax::screens {
namespace {

constexpr double kBase = 1024;
constexpr size_t kLastUnit = 6;  // "EB"

}  // namespace

int64_t ByteText::KeyOf(int64_t bytes, bool shown) {
  if (!shown) return kEmptyKey;
  if (bytes <= 9) return bytes;
  // The same steps as utils::HumanBytes, so that equal keys mean equal values there.
  const double size = static_cast<double>(bytes);
  const auto exponent = static_cast<size_t>(std::floor(std::log(size) / std::log(kBase)));
  const size_t unit = std::min(exponent, kLastUnit);
  const double tenths = std::floor(size / std::pow(kBase, static_cast<double>(unit)) * 10 + 0.5);
  // Below 2^56 for every unit: at most 10240 tenths before the last unit, 80 in it.
  return static_cast<int64_t>(unit + 1) << 56 | static_cast<int64_t>(tenths);
}

bool ByteText::Update(int64_t key, int64_t bytes) {
  if (key == key_) return false;
  key_ = key;
  std::string text = key == kEmptyKey ? std::string() : utils::FormatBytes(bytes);
  // Two keys can still read alike ("12" for 12.4 and 12.5).
  if (text == text_) return false;
  text_ = std::move(text);
  return true;
}

}  // namespace brendolax::screens
