#include "core/db/repo/face_id.h"

#include <random>

namespace brendolax::db {

int64_t NewFaceId() {
  // One engine per thread, each seeded from the system's entropy: no lock, no shared
  // sequence between threads.
  thread_local std::mt19937_64 engine{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  std::uniform_int_distribution<int64_t> ids(0, INT64_MAX);
  return ids(engine);
}

}  // namespace brendolax::db
