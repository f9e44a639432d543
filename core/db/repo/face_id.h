// Ids of faces detected on this device: uniformly random non-negative 63-bit integers,
// so that devices of one account never need to agree on them. Safe from any thread.
#pragma once

#include <cstdint>

namespace brendolax::db {

int64_t NewFaceId();

}  // namespace brendolax::db
