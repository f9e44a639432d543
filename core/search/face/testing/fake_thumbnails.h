// A thumbnail provider for tests: representation paths set per medium, face pictures that
// succeed, fail or wait for their context as told, and every face picture asked for noted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/search/face/thumbnail_provider.h"

namespace brendolax::face::testing {

class FakeThumbnails final : public ThumbnailProvider {
 public:
  base::Result<std::optional<std::string>> GetFaceThumbnailPath(
      const base::Context& ctx, int64_t face_id, std::string_view representation) override;
  std::optional<std::string> GetThumbnailPath(const base::Context& ctx, int64_t media_id,
                                              std::string_view representation) override;

  // The path of the medium's representation; none is known otherwise.
  void SetPath(int64_t media_id, std::string_view representation, std::string path);
  // Face pictures fail with this text from now on.
  void FailFaces(std::string message);
  // Face pictures from now on wait until their context ends (a minute at most), then
  // fail with its error.
  void HoldFaces();
  // Waits until a held face picture has been asked for.
  void WaitUntilHeld();
  // (face id, representation) of every face picture asked for, in order.
  std::vector<std::pair<int64_t, std::string>> FaceRequests() const;

 private:
  mutable std::mutex mu_;
  std::map<std::pair<int64_t, std::string>, std::string, std::less<>> paths_;
  std::condition_variable held_;
  bool hold_ = false;
  int holding_ = 0;
  std::optional<std::string> face_failure_;
  std::vector<std::pair<int64_t, std::string>> face_requests_;
};

}  // namespace brendolax::face::testing
