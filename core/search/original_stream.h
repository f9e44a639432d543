// A seekable stream over a medium's original as the platform's readers give it (a plain
// file or a member of a zip archive, read from the start on). It reads only as far as
// its reader asks: a forward seek reads on, a backward one rewinds the original and
// reads up to the place again. Memory stays at one chunk whatever the file's size.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <streambuf>
#include <vector>

#include "core/base/error.h"
#include "core/media/read_closer_with_size.h"

namespace brendolax::search {

class OriginalStreamBuf : public std::streambuf {
 public:
  // The reader must outlive the buffer.
  explicit OriginalStreamBuf(media::ReadCloserWithSize& reader);

  // The first read or rewind failure; the stream reads as ended from then on.
  const std::optional<base::Error>& error() const { return error_; }

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override;

 private:
  // The next chunk from the reader's position, as the buffer; false at the end.
  bool Fill();
  // Moves the reader to the noted place; false when it cannot get there.
  bool GoToPending();
  int64_t Position() const { return pending_ ? *pending_ : chunk_start_ + (gptr() - eback()); }

  media::ReadCloserWithSize& reader_;
  std::vector<char> chunk_;
  int64_t chunk_start_ = 0;         // the stream offset of the chunk's first byte
  int64_t reader_at_ = 0;           // the offset the reader will read next
  std::optional<int64_t> pending_;  // a place sought and not yet read
  std::optional<base::Error> error_;
};

}  // namespace brendolax::search
