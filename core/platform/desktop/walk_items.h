// The items a folder walk finds, kept in the order found and handed over sorted by their
// dates. A scan of a large tree holds tens of megabytes of items, and on a machine where
// a page fault is dear, a fault for every 4 KiB page of them cost more than the listing:
// they are kept in huge pages where the kernel gives them.
#pragma once

#include <cstddef>
#include <vector>

#include "core/platform/records.h"

namespace brendolax::platform {

class WalkItems {
 public:
  WalkItems() = default;
  WalkItems(const WalkItems&) = delete;
  WalkItems& operator=(const WalkItems&) = delete;
  ~WalkItems();

  // A new empty item after the others; it stays where it is until TakeSortedByDate.
  LocalMediaItem& Add();
  size_t size() const { return size_; }

  // All the items, stably sorted by DateAdded as text; none are left here.
  std::vector<LocalMediaItem> TakeSortedByDate();

 private:
  LocalMediaItem& At(size_t index) const;
  void Clear();

  // Each block is one mapping of its own, so that its first huge page holds items and
  // no allocator's header.
  std::vector<LocalMediaItem*> blocks_;
  size_t size_ = 0;
};

}  // namespace brendolax::platform
