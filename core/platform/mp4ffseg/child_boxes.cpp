/*
 * Cuts a container's payload into child boxes without copying: the spans handed out point into the
 * caller's buffer, which must outlive them. Each call resumes at the position the previous one
 * left, and the loop over all children ends on an empty result or an error.
 */
#include "core/platform/mp4ffseg/child_boxes.h"

#include "core/base/format.h"
#include "core/platform/mp4ffseg/byte_cursor.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

Result<std::optional<ChildBox>> NextChildBox(std::span<const uint8_t> payload, size_t& pos,
                                             FourCC parent) {
  if (payload.size() - pos < 8) return std::nullopt;
  ByteCursor c(payload.subspan(pos));
  uint64_t size = c.U32();
  const FourCC type = c.Type();
  size_t header = 8;
  if (size == 1) {
    size = c.U64();
    header = 16;
    if (c.failed()) return Errorf("%s: box %q cut short", parent.String(), type.String());
  } else if (size == 0) {
    size = payload.size() - pos;
  }
  // This check has to come before the subtraction below, where a size of 4 under a header of 8
  // would wrap to a huge length.
  if (size < header) {
    return Errorf("%s: box %q has size %d, below its header", parent.String(), type.String(), size);
  }
  if (size > payload.size() - pos) {
    return Errorf("%s: box %q of %d bytes exceeds the %d bytes left in its parent", parent.String(),
                  type.String(), size, payload.size() - pos);
  }
  const ChildBox child{type, payload.subspan(pos + header, size - header),
                       payload.subspan(pos, size)};
  // The position moves only on success.
  pos += size;
  return child;
}

Result<> ForEachChildBox(std::span<const uint8_t> payload, FourCC parent,
                         const std::function<Result<>(const ChildBox&)>& visit) {
  size_t pos = 0;
  while (const auto child = BX_TRY(NextChildBox(payload, pos, parent))) BX_TRY(visit(*child));
  return base::Ok();
}

}  // namespace brendolax::mp4ffseg
