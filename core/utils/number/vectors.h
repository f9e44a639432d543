// Arithmetic on embedding vectors (lists of 32-bit floats; face embeddings have 128).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brendolax::utils {

std::vector<float> ZeroVector(size_t n);

// Divides every element by the vector's Euclidean length, computed in single
// precision. The vector must not be all zeros.
void NormalizeVector(std::span<float> v);

// The sum of (b[i] - a[i])² over the elements of `a`, accumulated in double precision;
// `b` is at least as long as `a`.
double SquaredEuclideanDistance(std::span<const float> a, std::span<const float> b);

// base to the power `exponent` (1 or more) in 64-bit integers.
int64_t IntPow(int64_t base, int exponent);

}  // namespace brendolax::utils
