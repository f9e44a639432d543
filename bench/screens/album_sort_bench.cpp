// Sorting an album folder of 10,000 entries by name, as a load does before it converts
// them: with each entry's lower-cased name worked out once, against lower-casing both
// names inside the comparison, which does it about 2 log2(n) times per entry.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/base/unicode_text.h"
#include "core/viewmodels/screens/album_items.h"

namespace brendolax::screens {
namespace {

constexpr int kEntries = 10'000;

// Names as albums carry them: mixed case, some letters beyond ASCII, a shared start.
std::vector<AlbumItemData> Entries() {
  const char* words[] = {"Urlaub", "ÄRGER", "beach", "Öffnung", "Zürich", "family", "Ελλάδα",
                         "Trip",   "ñandú", "Noël",  "Москва",  "summer", "Émile"};
  std::mt19937 random(7);
  std::vector<AlbumItemData> entries;
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = std::string(words[random() % std::size(words)]) + " " +
                             words[random() % std::size(words)] + " " +
                             std::to_string(random() % 1000);
    AlbumItemData& entry = entries.emplace_back();
    entry.stable_id = "c:" + std::to_string(i);
    entry.display_name = name;
    entry.collection = AlbumCollectionData{.id = i, .name = name};
  }
  return entries;
}

void BM_SortWithKeysComputedOnce(benchmark::State& state) {
  const std::vector<AlbumItemData> entries = Entries();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<AlbumItemData> copy = entries;
    state.ResumeTiming();
    SortAlbumItemData(copy, ALBUM_SORT_NAME, false);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortWithKeysComputedOnce)->Unit(benchmark::kMillisecond);

void BM_SortLowerCasingInTheComparison(benchmark::State& state) {
  const std::vector<AlbumItemData> entries = Entries();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<AlbumItemData> copy = entries;
    state.ResumeTiming();
    std::sort(copy.begin(), copy.end(), [](const AlbumItemData& a, const AlbumItemData& b) {
      return base::ToLowerUnicode(a.display_name) < base::ToLowerUnicode(b.display_name);
    });
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortLowerCasingInTheComparison)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::screens
