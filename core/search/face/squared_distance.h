// The squared distance of two face vectors, and the scan that finds every vector of a
// list within a bound of one of them: the inner loop of clustering.
//
// The arithmetic is fixed, so that every machine and every code path groups the same
// faces: each difference in 32-bit floats, widened, squared and added in 64 bits with a
// fused multiply-add, in index order. Where the processor has AVX2 and FMA the scan runs
// four candidates per instruction, each candidate its own chain in that same order; the
// scan stops a candidate early once its partial sum exceeds the bound, which can only
// grow, so the answer is the same.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brendolax::face {

// Over the values of `a`; `b` has at least as many.
double SquaredDistance(std::span<const float> a, std::span<const float> b);
// Whether SquaredDistance(a, b) is at most `bound`, stopping once the sum exceeds it.
bool SquaredDistanceWithin(std::span<const float> a, std::span<const float> b, double bound);

// Vectors of one length, laid out for the scan.
class VectorTable {
 public:
  // `rows` holds `count` vectors of `dim` values each, one after another.
  VectorTable(std::span<const float> rows, size_t count, size_t dim, bool allow_simd = true);

  size_t size() const { return count_; }
  bool uses_simd() const { return simd_; }

  // Appends to `out`, in index order, every index j in [begin, end) whose vector lies
  // within `bound` (squared, inclusive) of vector p.
  void Within(size_t p, double bound, size_t begin, size_t end, std::vector<uint32_t>& out) const;

 private:
  size_t count_, dim_;
  bool simd_;
  std::vector<float> rows_;    // row-major, for the query vector and the plain scan
  std::vector<float> blocks_;  // groups of four vectors, value by value, lanes together
};

}  // namespace brendolax::face
