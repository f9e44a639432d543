/*
 * Carries out edits of persons and of the faces assigned to them, and reads a medium's faces and
 * their thumbnails. An entry point logs its arguments and hands its work to Public, which runs it
 * under the crash handler, times it and refuses it without a login. The work then goes to the face
 * clusters, a person being one cluster, to the repository or to the thumbnails. Renaming, merging,
 * hiding and choosing a thumbnail invalidate the caches, and do so only after the change
 * succeeded.
 */
#include "core/library/person_edits.h"

#include "core/app/operation_guard.h"
#include "core/base/format.h"
#include "core/library/decimal_id.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {
namespace {

constexpr std::string_view kIdSeparator = "|||";

// Every piece between separators, empty ones included.
std::vector<std::string_view> SplitIds(std::string_view text) {
  // "3||||||5" gives "3", "" and "5", and an empty text gives one empty piece. The pieces are
  // views into `text` and live no longer than its characters.
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t at = text.find(kIdSeparator);
    pieces.push_back(text.substr(0, at));
    // Without a further separator `at` is npos, and the substr above has already taken the whole
    // rest as the last piece.
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + kIdSeparator.size());
  }
}

}  // namespace

// The body's own result type is returned, so one wrapper serves edits without a value as well as
// the reads. The login check sits inside the guard and the timer, so a refused call is timed too,
// but its body never runs.
template <class Body>
auto PersonEdits::Public(std::string_view name, Body &&body) -> std::invoke_result_t<Body> {
  return parts_.crash.Protect([&] {
    return utils::MeasureDurationV(parts_.logger, name, [&]() -> std::invoke_result_t<Body> {
      if (!parts_.repo.IsLoggedIn(base::Context::Background())) {
        // The login error is wrapped as the cause, behind the readable text.
        return base::Errorf("not logged in: %w", base::Error(std::string(app::kRequiresLoggedIn)));
      }
      return body();
    });
  });
}

base::Result<> PersonEdits::RenamePerson(const base::Context &ctx, int64_t person_id,
                                         std::string_view name) {
  parts_.logger.Debug("called RenamePerson", "personId", person_id, "newName", name);
  return Public("RenamePerson", [&] { return Rename(ctx, person_id, name); });
}

// Has no login check, crash guard or timing of its own; RenamePerson adds them through Public.
base::Result<> PersonEdits::Rename(const base::Context &ctx, int64_t person_id,
                                   std::string_view name) {
  BX_TRY(faces_.RenameClusters(ctx, name, person_id));
  // Reached only when the rename succeeded, since BX_TRY returns before it otherwise.
  caches_.Invalidate("person renamed");
  return base::Ok();
}

base::Result<> PersonEdits::MergePersons(const base::Context &ctx, std::string_view ids) {
  parts_.logger.Debug("called MergePersons", "ids", ids);
  // The result type is spelled out because the returns in the body have different types, an error
  // and a call's result, from which none could be deduced.
  return Public("MergePersons", [&]() -> base::Result<> {
    // All ids are parsed before the merge starts, so one bad piece, as in "3|||x", fails the call
    // with no person merged.
    std::vector<int64_t> persons;
    for (std::string_view piece : SplitIds(ids)) {
      auto id = ParseDecimalId(piece);
      if (!id) return base::Errorf("invalid source id %s: %w", piece, id.error());
      persons.push_back(*id);
    }
    return Merge(ctx, persons);
  });
}

// Takes ids that are already parsed and passes them on in the order given. As in Rename, the
// checks of Public are left to the caller.
base::Result<> PersonEdits::Merge(const base::Context &ctx, std::span<const int64_t> ids) {
  BX_TRY(faces_.MergeClustersMultiple(ctx, ids));
  caches_.Invalidate("persons merged");
  return base::Ok();
}

base::Result<> PersonEdits::MoveFaceToPerson(const base::Context &ctx, int64_t face_id,
                                             int64_t person_id) {
  parts_.logger.Debug("called MoveFaceToPerson", "faceId", face_id, "personId", person_id);
  return Public("MoveFaceToPerson", [&]() -> base::Result<> {
    // Person 0 means "no person", so it must not reach MoveFaceToCluster as if it were a cluster's
    // id.
    if (person_id != 0) return faces_.MoveFaceToCluster(ctx, face_id, person_id);
    // No person to look up: the face only leaves its own, and may be placed
    // into it again by a later clustering.
    if (auto moved = parts_.repo.SetClusterForFaceEmbedding(ctx, face_id, 0, false); !moved) {
      return base::Errorf("could not set cluster for face embedding: %w", moved.error());
    }
    return base::Ok();
  });
}

base::Result<> PersonEdits::RemoveFaceFromPerson(const base::Context &ctx, int64_t face_id,
                                                 int64_t person_id) {
  parts_.logger.Debug("called RemoveFaceFromPerson", "faceId", face_id);
  return Public("RemoveFaceFromPerson",
                [&] { return faces_.RemoveFaceFromCluster(ctx, face_id, person_id); });
}

base::Result<std::vector<Face>> PersonEdits::GetFacesForMedium(const base::Context &ctx,
                                                               int64_t medium_id) {
  parts_.logger.Debug("called GetFacesForMedium", "mediumId", medium_id);
  return Public("GetFacesForMedium", [&]() -> base::Result<std::vector<Face>> {
    auto rows = faces_.GetFacesForMedium(ctx, medium_id);
    if (!rows) {
      return base::Errorf("could not get faces for medium %d: %w", medium_id, rows.error());
    }
    // Only the face's id and its cluster's id and name are carried over. A medium without faces
    // gives an empty list, not an error.
    std::vector<Face> faces;
    faces.reserve(rows->size());
    for (const db::FaceForMedium &row : *rows)
      faces.push_back({row.id, row.cluster_id, row.cluster_name});
    return faces;
  });
}

base::Result<std::string> PersonEdits::GetFaceThumbnail(const base::Context &ctx, int64_t face_id,
                                                        bool small) {
  parts_.logger.Debug("called GetFaceThumbnail", "faceId", face_id, "small", small);
  return Public("GetFaceThumbnail", [&]() -> base::Result<std::string> {
    // The result has two layers: an error when the lookup failed, and an empty optional when it
    // worked but yielded no picture.
    auto path = thumbnails_.GetFaceThumbnailPath(ctx, face_id, small ? "250h" : "1920le");
    if (path && *path) return std::move(**path);
    // Both failures end in the same message with their own cause. error() is read only when `path`
    // holds an error.
    const base::Error cause =
        path ? base::Error("no picture of the face could be made") : path.error();
    return base::Errorf("could not get thumbnail for face %d: %w", face_id, cause);
  });
}

base::Result<> PersonEdits::SetFaceThumbnail(const base::Context &ctx, int64_t person_id,
                                             int64_t face_id) {
  parts_.logger.Debug("called SetFaceThumbnail", "personId", person_id, "faceId", face_id);
  return Public("SetFaceThumbnail", [&]() -> base::Result<> {
    // On failure the caches are left alone, as the person's thumbnail did not change.
    if (auto set = faces_.SetThumbnail(ctx, person_id, face_id); !set) {
      return base::Errorf("could not set face thumbnail for person %d: %w", person_id, set.error());
    }
    caches_.Invalidate("person thumbnail changed");
    return base::Ok();
  });
}

base::Result<> PersonEdits::SetPersonHidden(const base::Context &ctx, int64_t person_id,
                                            bool hidden) {
  parts_.logger.Debug("called SetPersonHidden", "personId", person_id, "hidden", hidden);
  return Public("SetPersonHidden", [&]() -> base::Result<> {
    // The same order as for the thumbnail: the caches are dropped after the new state is stored,
    // so that they are not refilled with the old one in between.
    if (auto set = faces_.SetClusterHidden(ctx, person_id, hidden); !set) {
      return base::Errorf("could not set person %d hidden state to %t: %w", person_id, hidden,
                          set.error());
    }
    caches_.Invalidate("person hidden changed");
    return base::Ok();
  });
}

}  // namespace brendolax::library
