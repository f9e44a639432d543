// Representation paths for tests, set per medium and representation; safe to ask from
// several pass workers at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/search/thumbnail_paths.h"

namespace brendolax::search::testing {

class FakeThumbnailPaths final : public ThumbnailPaths {
 public:
  // Nothing unless SetPath named one.
  std::optional<std::string> GetThumbnailPath(const base::Context& ctx, int64_t media_id,
                                              std::string_view representation) override;
  void SetPath(int64_t media_id, std::string_view representation, std::string path);

 private:
  std::mutex mu_;
  std::map<std::pair<int64_t, std::string>, std::string, std::less<>> paths_;
};

}  // namespace brendolax::search::testing
