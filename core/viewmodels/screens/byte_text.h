// A size text of the upload queue ("0 B", "1.5 MB"), formatted again only when the bytes
// it shows may read differently. Byte progress arrives far more often than its texts
// change, and each report is compared under the queue's lock.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace brendolax::screens {

class ByteText {
 public:
  // Stands for the empty text.
  static constexpr int64_t kEmptyKey = std::numeric_limits<int64_t>::min();

  // What the text of `bytes` (0 or more) depends on, without formatting it: the unit and
  // the value rounded to tenths of it, as utils::FormatBytes computes them. One key always
  // gives one text; `shown` false gives the empty text.
  static int64_t KeyOf(int64_t bytes, bool shown);

  // Takes the text of `bytes`, whose key is `key`; true when the text reads differently.
  bool Update(int64_t key, int64_t bytes);
  const std::string& text() const { return text_; }

 private:
  int64_t key_ = kEmptyKey;
  std::string text_;
};

}  // namespace brendolax::screens
