// What the fuzz target runs on one input: the loose codec walk, the decode, the plan at two
// targets, every planned sample's position and the init segment built from the plan.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/error.h"

namespace brendolax::mp4ffseg {

// The first error met, or success when the input could be planned throughout.
base::Result<> CheckBoxesAndPlan(std::span<const uint8_t> input);

}  // namespace brendolax::mp4ffseg
