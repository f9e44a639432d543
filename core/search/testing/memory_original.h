// Originals in memory for tests, which count the bytes read of them and note their
// release.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/search/original_reader.h"

namespace brendolax::search::testing {

class MemoryOriginal : public media::ReadCloserWithSize {
 public:
  // The counters belong to the caller and outlive the reader.
  MemoryOriginal(const std::string& bytes, int64_t& read, int& resets, bool& released)
      : bytes_(bytes), read_(read), resets_(resets), released_(released) {}

  // Reads that reach `offset` fail from then on, as a disk or a dropped share would.
  void FailFrom(size_t offset) { fail_from_ = offset; }

  base::Result<size_t> Read(std::span<uint8_t> buffer) override;
  base::Result<> Close() override { return base::Ok(); }
  base::Result<> Release() override;
  base::Result<> Reset() override;
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
  std::optional<size_t> fail_from_;
  int64_t& read_;
  int& resets_;
  bool& released_;
};

// Files by path; a path without a file fails with "no such file".
class MemoryOriginals : public OriginalReader {
 public:
  base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(std::string_view path) override;

  std::map<std::string, std::string> files;
  std::optional<size_t> fail_reads_from;  // handed to every reader (MemoryOriginal::FailFrom)
  int64_t read = 0;
  int resets = 0;
  bool released = false;  // of the last reader handed out
};

}  // namespace brendolax::search::testing
