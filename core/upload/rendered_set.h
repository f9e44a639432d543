// The open readers of a medium's rendered representations while its upload
// runs. The transfer takes each reader when its file's turn comes; whatever was
// never taken (no address, a refused creation, a failure on the way) is closed
// when the last holder lets go, so no way out of an upload leaves a reader
// open.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/media/read_closer_with_size.h"
#include "core/platform/provider/provider.h"

namespace brendolax::upload {

class RenderedSet {
 public:
  explicit RenderedSet(platform::UploadSet readers) : readers_(std::move(readers)) {}
  ~RenderedSet();
  RenderedSet(const RenderedSet&) = delete;
  RenderedSet& operator=(const RenderedSet&) = delete;

  const platform::UploadSet& readers() const { return readers_; }
  // The size of a representation's reader; -1 for none.
  int64_t Size(std::string_view name) const;
  // Hands the representation's reader over, once; the names are fixed after
  // creation, so that the transfer's threads may take different ones at once.
  base::Result<media::ReadCloserWithSizePtr> Take(const std::string& name);

 private:
  platform::UploadSet readers_;
};

}  // namespace brendolax::upload
