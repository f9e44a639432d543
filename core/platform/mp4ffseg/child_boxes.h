// The child boxes of a container whose payload is in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/box_header.h"

namespace brendolax::mp4ffseg {

struct ChildBox {
  FourCC type;
  std::span<const uint8_t> payload;
  std::span<const uint8_t> box;  // header and payload
};

// The child starting at `pos`, which moves behind it; none when fewer than 8 bytes are
// left (a remainder that short is ignored). A child whose size is below its header or
// beyond what is left of the parent is an error; a size of 0 runs to the parent's end.
base::Result<std::optional<ChildBox>> NextChildBox(std::span<const uint8_t> payload, size_t& pos,
                                                   FourCC parent);

// Calls `visit` for each child in order and stops at the first error.
base::Result<> ForEachChildBox(std::span<const uint8_t> payload, FourCC parent,
                               const std::function<base::Result<>(const ChildBox&)>& visit);

}  // namespace brendolax::mp4ffseg
