#include "core/platform/desktop/walk_items.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace brendolax::platform {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// The first block serves small folders, which a huge page would mostly leave empty; the
// others are one huge page each (a mapping whose length is a whole number of huge pages
// starts on a huge-page boundary).
constexpr size_t kFirstBlockBytes = size_t{64} << 10;
constexpr size_t kItemsInFirstBlock = kFirstBlockBytes / sizeof(LocalMediaItem);
constexpr size_t kBlockBytes = kHugePage;
constexpr size_t kItemsPerBlock = kBlockBytes / sizeof(LocalMediaItem);

size_t BlockBytes(size_t block) { return block == 0 ? kFirstBlockBytes : kBlockBytes; }

// The page-aligned part of [begin, begin + bytes).
std::pair<void*, size_t> WholePages(void* begin, size_t bytes) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
  return {reinterpret_cast<void*>(from), to > from ? to - from : 0};
}

// Huge pages for the pages of [begin, begin + bytes) not touched yet; without them the
// memory is only slower to fill.
void AdviseHugePages(void* begin, size_t bytes) {
  const auto [from, length] = WholePages(begin, bytes);
  if (length > 0) (void)::madvise(from, length, MADV_HUGEPAGE);
}

// Room for `count` items in a vector, asked for before any is written. A large room is a
// whole number of huge pages, less the allocator's header, so that its mapping ends on a
// huge-page boundary; only its first huge page, which holds that header, is left to
// small pages. All the pages the items take are filled in one call, not one fault each.
// (A room the allocator takes from its heap gets the same advice for that part of it.)
std::vector<LocalMediaItem> ItemsRoom(size_t count) {
  size_t capacity = count;
  constexpr size_t kAllocatorHeader = 32;
  if (const size_t bytes = capacity * sizeof(LocalMediaItem); bytes >= kHugePage) {
    const size_t pages = (bytes + kAllocatorHeader + kHugePage - 1) / kHugePage;
    capacity = (pages * kHugePage - kAllocatorHeader) / sizeof(LocalMediaItem);
  }
  std::vector<LocalMediaItem> items;
  items.reserve(capacity);
  AdviseHugePages(items.data(), capacity * sizeof(LocalMediaItem));
  if (const auto [from, length] = WholePages(items.data(), count * sizeof(LocalMediaItem));
      length > 0) {
    // Kernels before 5.14 know no such advice: their pages are filled as they are touched.
    (void)::madvise(from, length, MADV_POPULATE_WRITE);
  }
  return items;
}

}  // namespace

WalkItems::~WalkItems() { Clear(); }

LocalMediaItem& WalkItems::At(size_t index) const {
  if (index < kItemsInFirstBlock) return blocks_[0][index];
  index -= kItemsInFirstBlock;
  return blocks_[1 + index / kItemsPerBlock][index % kItemsPerBlock];
}

LocalMediaItem& WalkItems::Add() {
  const size_t room =
      blocks_.empty() ? 0 : kItemsInFirstBlock + (blocks_.size() - 1) * kItemsPerBlock;
  if (size_ == room) {
    blocks_.reserve(blocks_.size() + 1);
    const size_t bytes = BlockBytes(blocks_.size());
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    if (!blocks_.empty()) AdviseHugePages(block, bytes);
    blocks_.push_back(static_cast<LocalMediaItem*>(block));
  }
  LocalMediaItem* item = new (&At(size_)) LocalMediaItem();
  ++size_;
  return *item;
}

std::vector<LocalMediaItem> WalkItems::TakeSortedByDate() {
  // The dates of one scan mostly share a long start. Past it, their next eight bytes read
  // as one big-endian number (a date that ends there padded with zeros, which sort as
  // low as an end) settle most comparisons without reaching the texts, each of which
  // lies elsewhere in memory; equal ones compare the texts themselves.
  size_t shared = size_ == 0 ? 0 : At(0).DateAdded.size();
  for (size_t i = 1; i < size_ && shared > 0; ++i) {
    const std::string& date = At(i).DateAdded;
    const std::string& first = At(0).DateAdded;
    shared =
        std::mismatch(first.begin(), first.begin() + std::min(shared, date.size()), date.begin())
            .first -
        first.begin();
  }
  struct DateKey {
    uint64_t head;
    std::string_view rest;
    uint32_t index;
  };
  std::vector<DateKey> order(size_);
  for (size_t i = 0; i < size_; ++i) {
    const std::string_view rest = std::string_view(At(i).DateAdded).substr(shared);
    uint64_t head = 0;
    for (size_t b = 0; b < 8; ++b) {
      head = head << 8 | (b < rest.size() ? static_cast<unsigned char>(rest[b]) : 0);
    }
    order[i] = {head, rest, static_cast<uint32_t>(i)};
  }
  std::stable_sort(order.begin(), order.end(), [](const DateKey& a, const DateKey& b) {
    return a.head != b.head ? a.head < b.head : a.rest < b.rest;
  });
  std::vector<LocalMediaItem> items = ItemsRoom(size_);
  for (const DateKey& key : order) items.push_back(std::move(At(key.index)));
  Clear();
  return items;
}

void WalkItems::Clear() {
  for (size_t i = 0; i < size_; ++i) At(i).~LocalMediaItem();
  for (size_t block = 0; block < blocks_.size(); ++block) {
    ::munmap(blocks_[block], BlockBytes(block));
  }
  blocks_.clear();
  size_ = 0;
}

}  // namespace brendolax::platform
