#include "core/platform/resize/reader_source.h"

namespace brendolax::platform {

ReaderSource::ReaderSource(base::Reader& reader)
    : reader_(reader), source_(VIPS_SOURCE(vips_source_custom_new())) {
  // Taken once here, so that what the reader's owner did before happens before any read.
  std::lock_guard lock(mu_);
  g_signal_connect(source_.get_source(), "read", G_CALLBACK(&ReaderSource::OnRead), this);
}

ReaderSource::~ReaderSource() {
  // libvips may keep the source a little longer (a cached operation); from now on it
  // must not call back into this object.
  g_signal_handlers_disconnect_by_data(source_.get_source(), this);
  // Every read is over before the reader's owner uses it again.
  std::lock_guard lock(mu_);
}

gint64 ReaderSource::OnRead(VipsSourceCustom*, void* buffer, gint64 length, ReaderSource* self) {
  std::lock_guard lock(self->mu_);
  const auto n =
      self->reader_.Read(std::span(static_cast<uint8_t*>(buffer), static_cast<size_t>(length)));
  if (!n) {
    self->read_error_ = n.error();
    return -1;
  }
  return static_cast<gint64>(*n);
}

base::Error ReaderSource::Failure(base::Error load_error) const {
  std::lock_guard lock(mu_);
  return read_error_ ? *read_error_ : std::move(load_error);
}

}  // namespace brendolax::platform
