// Face vectors for the clustering tests and benchmarks: points placed at chosen distances,
// and libraries of people photographed many times.
#pragma once

#include <cstdint>
#include <vector>

#include "core/search/face/clustering_types.h"

namespace brendolax::face::testing {

// A face whose vector is 0 everywhere but `value` at `axis`.
FaceDetection OnAxis(int64_t id, int axis, float value);

// `people` persons with `faces_each` faces, their vectors unit length, scattered about
// each person's own direction so that most of a person's faces are neighbours; seeded,
// so every run makes the same library. Ids count from 1.
std::vector<FaceDetection> PeopleLibrary(int people, int faces_each, uint32_t seed);

}  // namespace brendolax::face::testing
