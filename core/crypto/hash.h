// Content digests of files and streams: SHA-1 for duplicate detection, XXH3-64 for the
// upload checksums. Both stream their input through a fixed-size buffer, so a file of
// any size costs the same memory.
#pragma once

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

}  // namespace brendolax::crypto
