// Edits of persons (rename, merge, hide, the face that shows them) and of faces
// (move to another person, take out of one), the faces of a medium and the
// picture of a face. Each edit is stored and marked for the next sync; none
// starts one. The edits that change what the search screens list leave their
// samples stale before they return.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/library_services.h"
#include "core/library/search_sample_caches.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/search/face/cluster_service.h"

namespace brendolax::library {

struct Face {
  int64_t id = 0;
  std::optional<int64_t> person_id;  // none when the face belongs to no person
  std::optional<std::string> person_name;

  friend bool operator==(const Face &, const Face &) = default;
};

class PersonEdits {
 public:
  // Everything given outlives the object.
  PersonEdits(const LibraryServices &parts, face::ClusterService &faces,
              media_cache::ThumbnailProvider &thumbnails, const SearchSampleCaches &caches)
      : parts_(parts), faces_(faces), thumbnails_(thumbnails), caches_(caches) {}

  // The public forms: a debug line, the crash handler's guard, the timing and
  // the login check ("not logged in: …").
  base::Result<> RenamePerson(const base::Context &ctx, int64_t person_id, std::string_view name);
  // `ids`: decimal person ids joined by "|||"; the first that does not read
  // fails the merge before anything changes.
  base::Result<> MergePersons(const base::Context &ctx, std::string_view ids);
  // Person 0 takes the face out of its person without excluding it.
  base::Result<> MoveFaceToPerson(const base::Context &ctx, int64_t face_id, int64_t person_id);
  // The face is also never placed into that person again by clustering.
  base::Result<> RemoveFaceFromPerson(const base::Context &ctx, int64_t face_id, int64_t person_id);
  base::Result<std::vector<Face>> GetFacesForMedium(const base::Context &ctx, int64_t medium_id);
  // The path of the face's cached crop; `small` cuts a missing one from the
  // small web image rather than the large.
  base::Result<std::string> GetFaceThumbnail(const base::Context &ctx, int64_t face_id, bool small);
  base::Result<> SetFaceThumbnail(const base::Context &ctx, int64_t person_id, int64_t face_id);
  base::Result<> SetPersonHidden(const base::Context &ctx, int64_t person_id, bool hidden);

  // The forms the category screen calls: no login check, line or timing.
  base::Result<> Rename(const base::Context &ctx, int64_t person_id, std::string_view name);
  // At least one id; the persons merge into the first whose name is not the
  // default one (else the first).
  base::Result<> Merge(const base::Context &ctx, std::span<const int64_t> ids);

 private:
  // The public frame around `body`.
  template <class Body>
  auto Public(std::string_view name, Body &&body) -> std::invoke_result_t<Body>;

  LibraryServices parts_;
  face::ClusterService &faces_;
  media_cache::ThumbnailProvider &thumbnails_;
  const SearchSampleCaches &caches_;
};

}  // namespace brendolax::library
