// A libvips source that pulls its bytes from one of our readers, for the loaders of
// the general decoder.
#pragma once

#include <mutex>
#include <optional>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/base/io.h"

namespace brendolax::platform {

// The source cannot seek: libvips keeps what it sniffed and, for a loader that must
// seek (TIFF), reads the rest into memory. The reader must outlive every load from the
// source; the source stops reading from it when this object goes.
//
// libvips calls the reader from the threads of its pool, one after another, and hands
// the work between them with locks of glib's that are not ours to see. Every use of the
// reader and of the failure it left therefore takes the source's own mutex, which also
// orders them after the reader was set up and before it is used again once the source
// is gone.
class ReaderSource {
 public:
  explicit ReaderSource(base::Reader& reader);
  ~ReaderSource();
  ReaderSource(const ReaderSource&) = delete;
  ReaderSource& operator=(const ReaderSource&) = delete;

  const vips::VSource& source() const { return source_; }

  // The reader's own error when a load failed because a read did, else `load_error`.
  base::Error Failure(base::Error load_error) const;

 private:
  static gint64 OnRead(VipsSourceCustom*, void* buffer, gint64 length, ReaderSource* self);

  mutable std::mutex mu_;
  base::Reader& reader_;
  std::optional<base::Error> read_error_;
  vips::VSource source_;
};

}  // namespace brendolax::platform
