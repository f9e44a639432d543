// Sending the sealed files of one medium to the addresses the service handed out: each
// file sealed with the medium key and sent with one PUT, tried up to five times, at most
// `concurrency` files of the medium at a time, the bytes sent summed into the medium's
// progress. Returns the XXH3-64 of every file's sealed bytes by object key, which the
// upload is confirmed with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/io.h"
#include "core/base/log.h"
#include "core/crypto/bytes.h"
#include "core/upload/progress_tracker.h"
#include "core/upload/upload_client.h"
#include "core/upload/upload_file.h"

namespace brendolax::upload {

inline constexpr int kUploadTries = 5;
inline constexpr std::string_view kSealedContentType = "application/octet-stream";

// The "X-Checksum-XXH3" value of a checksum: lower-case hexadecimal without leading zeros,
// or the empty text (no header) when the file does not send one.
std::string ChecksumXxh3Header(uint64_t checksum, bool use_header);

// Bytes per second as "%.2f GB/s", "MB/s", "KB/s" or "B/s" (powers of 1024).
std::string FormatSpeed(double bytes_per_second);

class FileTransfer {
 public:
  // The client must outlive the transfer; the clock paces the pauses between tries.
  FileTransfer(base::Logger logger, const UploadClient& client,
               base::Clock& clock = base::SystemClock());

  // Every file of the medium, by `concurrency` workers (at least one) that each take the
  // next file when done with one; returns when all have ended. The error is that of the
  // first file to fail, in the order they ended ("error uploading file %d: %w" with its
  // index); the others still run to their end. `tracker` may be null.
  base::Result<std::map<std::string, uint64_t>> UploadEncrypted(
      const base::Context& ctx, const UploadFiles& files, crypto::ByteView medium_key,
      int concurrency, ItemUploadProgressTracker* tracker) const;

  // One file: sealed once, then sent with up to five PUTs, each starting its progress from
  // zero. A failure of the source or of sealing ends it without a PUT (or without another
  // one), as does the end of the context. `progress` may be empty.
  base::Result<uint64_t> UploadEncrypted(const base::Context& ctx, const UploadFile& file,
                                         crypto::ByteView medium_key,
                                         const ProgressFunc& progress) const;

  // One PUT of `length` bytes of `body`; a status from 200 to 299 is success.
  base::Result<> Put(const base::Context& ctx, base::Reader& body, const std::string& url,
                     int64_t length, std::string_view content_type,
                     const std::string& checksum_header, const ProgressFunc& progress) const;

 private:
  base::Logger logger_;
  const UploadClient& client_;
  base::Clock& clock_;
};

}  // namespace brendolax::upload
