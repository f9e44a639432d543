/*
 * Computes squared distances between float vectors and scans a table for the vectors within a
 * bound of one of its own. VectorTable picks the scan once, at construction: the plain one walks
 * the row-major copy, while the AVX2 one reads a second, interleaved copy eight candidates at a
 * time. Both subtract in float, widen, and accumulate with fused adds in index order, so they must
 * be changed together or their results may part at the bound.
 */
#include "core/search/face/squared_distance.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace brendolax::face {

namespace {

// Candidates share one 256-bit register of doubles; two such groups are scanned
// together so that the two chains of fused adds overlap.
constexpr size_t kLanes = 4;
constexpr size_t kGroups = 2;
// How many values pass between the tests for an early stop.
constexpr size_t kStopCheck = 32;

// The processor is asked once and the answer kept for later tables.
bool CpuHasAvx2Fma() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

void WithinPlain(const float* pv, const float* rows, size_t dim, double bound, size_t begin,
                 size_t end, std::vector<uint32_t>& out) {
  for (size_t j = begin; j < end; ++j) {
    const float* q = rows + j * dim;
    double sum = 0;
    for (size_t i = 0; i < dim; ++i) {
      const double d = static_cast<double>(pv[i] - q[i]);
      sum = std::fma(d, d, sum);
      // Leaving early is harmless to the result: the sum already exceeds the bound, so the test
      // after the loop rejects it.
      if ((i + 1) % kStopCheck == 0 && sum > bound) break;
    }
    if (sum <= bound) out.push_back(static_cast<uint32_t>(j));
  }
}

// The attribute allows these instructions in this function alone, so it may be called only after
// CpuHasAvx2Fma has returned true.
__attribute__((target("avx2,fma"))) void WithinAvx2(const float* pv, const float* blocks,
                                                    size_t dim, double bound, size_t begin,
                                                    size_t end, std::vector<uint32_t>& out) {
  const __m256d limit = _mm256_set1_pd(bound);
  const size_t span = kLanes * kGroups;
  // Blocks start at multiples of eight. With begin = 13 the scan starts at 8, and lanes 8 to 12
  // are dropped below by the test against begin.
  for (size_t first = begin / span * span; first < end; first += span) {
    const float* g0 = blocks + first * dim;
    const float* g1 = g0 + kLanes * dim;
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
    for (size_t i = 0; i < dim; ++i) {
      const __m128 p = _mm_set1_ps(pv[i]);
      const __m256d d0 = _mm256_cvtps_pd(_mm_sub_ps(p, _mm_loadu_ps(g0 + i * kLanes)));
      const __m256d d1 = _mm256_cvtps_pd(_mm_sub_ps(p, _mm_loadu_ps(g1 + i * kLanes)));
      acc0 = _mm256_fmadd_pd(d0, d0, acc0);
      acc1 = _mm256_fmadd_pd(d1, d1, acc1);
      // The masks are combined with AND, so the block stops when all eight lanes are past the
      // bound; a single near candidate keeps the others running.
      if ((i + 1) % kStopCheck == 0 &&
          (_mm256_movemask_pd(_mm256_cmp_pd(acc0, limit, _CMP_GT_OQ)) &
           _mm256_movemask_pd(_mm256_cmp_pd(acc1, limit, _CMP_GT_OQ))) == 0xF) {
        break;
      }
    }
    // The shift binds tighter than the OR: the first group fills bits 0 to 3 and the second bits 4
    // to 7, so ascending lanes give ascending indices.
    const int near = _mm256_movemask_pd(_mm256_cmp_pd(acc0, limit, _CMP_LE_OQ)) |
                     _mm256_movemask_pd(_mm256_cmp_pd(acc1, limit, _CMP_LE_OQ)) << kLanes;
    for (size_t lane = 0; lane < span; ++lane) {
      const size_t j = first + lane;
      if ((near >> lane & 1) && j >= begin && j < end) out.push_back(static_cast<uint32_t>(j));
    }
  }
}

}  // namespace

double SquaredDistance(std::span<const float> a, std::span<const float> b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(b[i] - a[i]);
    sum = std::fma(d, d, sum);
  }
  return sum;
}

bool SquaredDistanceWithin(std::span<const float> a, std::span<const float> b, double bound) {
  double sum = 0;
  for (size_t i = 0; i < a.size() && sum <= bound; ++i) {
    const double d = static_cast<double>(b[i] - a[i]);
    sum = std::fma(d, d, sum);
  }
  return sum <= bound;
}

// `rows` must hold at least count * dim values; they are copied, so the caller's storage need not
// outlive the table.
VectorTable::VectorTable(std::span<const float> rows, size_t count, size_t dim, bool allow_simd)
    : count_(count),
      dim_(dim),
      simd_(allow_simd && CpuHasAvx2Fma()),
      rows_(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(count * dim)) {
  if (!simd_) return;
  // Padded with zero vectors to whole pairs of groups; their lanes are never reported.
  const size_t span = kLanes * kGroups;
  // Ten vectors are padded to 16, so the scan can load a full block at the end.
  const size_t padded = (count + span - 1) / span * span;
  blocks_.assign(padded * dim, 0.0f);
  for (size_t j = 0; j < count; ++j) {
    const size_t group = j / kLanes, lane = j % kLanes;
    for (size_t i = 0; i < dim; ++i) {
      // With dim = 3, value 1 of vector 6 is in group 1, lane 2, and lands at (1 * 3 + 1) * 4 + 2
      // = 18.
      blocks_[(group * dim + i) * kLanes + lane] = rows_[j * dim + i];
    }
  }
}

// p must be below size(); it is not checked. Vector p is itself a candidate when it lies in the
// range.
void VectorTable::Within(size_t p, double bound, size_t begin, size_t end,
                         std::vector<uint32_t>& out) const {
  // Clamping to the real count also keeps the padding lanes out of the results.
  end = std::min(end, count_);
  if (begin >= end) return;
  const float* pv = rows_.data() + p * dim_;
  if (simd_) {
    WithinAvx2(pv, blocks_.data(), dim_, bound, begin, end, out);
  } else {
    WithinPlain(pv, rows_.data(), dim_, bound, begin, end, out);
  }
}

}  // namespace brendolax::face
