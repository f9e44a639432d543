// The bulk writes after each page of the media pull: new faces, changed faces, face
// exclusions and label relations, each in one operation of the repository, with a line
// of timing for each.
#pragma once

#include <span>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/db/repo/face_records.h"
#include "core/sync/media_relations.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

base::Result<> StoreNewFaces(const base::Context& ctx, const SyncServices& s,
                             std::span<const db::FaceEmbedding> faces);
// Each only while its row still holds what the pull read of it.
base::Result<> StoreChangedFaces(const base::Context& ctx, const SyncServices& s,
                                 std::span<const db::PulledFace> faces);
base::Result<> StoreFaceExclusions(const base::Context& ctx, const SyncServices& s,
                                   const std::map<int64_t, std::vector<int64_t>>& exclusions);
base::Result<> StoreLabelRelations(const base::Context& ctx, const SyncServices& s,
                                   const SearchLabelMediaRelations& relations);

}  // namespace brendolax::sync
