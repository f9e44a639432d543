// Content digests of files and streams: SHA-1 for duplicate detection, XXH3-64 for the
// upload checksums. Both stream their input through a fixed-size buffer, so a file of
// any size costs the same memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/crypto/bytes.h"

namespace brendolax::crypto {

// The 20-byte SHA-1 of a file's content; open and read errors come back unchanged.
base::Result<Bytes> Sha1HashFile(const std::string& path);

// The 20-byte SHA-1 of everything the stream yields.
base::Result<Bytes> Sha1HashReader(base::Reader& source);

// XXH3-64 (seed 0, default secret) of everything the stream yields, as 8 bytes with the
// most significant first: peers read the checksum back big-endian.
base::Result<Bytes> XxHash3Reader(base::Reader& source);

// XXH3-64 (seed 0, default secret) of bytes handed over piece by piece, for code that
// hashes what it produces as it goes; the value does not depend on how they are cut.
class Xxh3Stream {
 public:
  Xxh3Stream();
  ~Xxh3Stream();
  Xxh3Stream(Xxh3Stream&& other) noexcept;
  Xxh3Stream& operator=(Xxh3Stream&& other) noexcept;

  void Update(ByteView piece);
  // The hash of everything so far; more pieces may follow.
  uint64_t Digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// XXH3-64 (seed 0) of one block of bytes.
uint64_t Xxh3(ByteView bytes);

}  // namespace brendolax::crypto
