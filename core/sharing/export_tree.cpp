// The collection half of an export: a folder per collection along its folder
// path, a trash folder and a folder for media in no collection, each holding
// hard links to the files of the media folder.
#include "core/base/format.h"
#include "core/sharing/export.h"
#include "core/sharing/export_files.h"
#include "core/sharing/export_names.h"
#include "core/utils/run/timing.h"

namespace brendolax::sharing {

using base::Errorf;
using base::Result;

namespace {

bool IsLivePhotoRow(const db::GetMediaWithoutCollectionRow& row) {
  return row.type == 2 && row.format == 0;
}

// Links `source` into `folder` under the cleaned `file_name`, or under
// "{service id}_" and that name when another entry holds the first; a name that
// already is the file counts as linked, so that a rerun adds nothing.
Result<> LinkInto(const std::string& source, const std::string& folder,
                  const std::string& remote_id, const std::string& file_name) {
  const std::string name = SanitizeDirName(file_name);
  auto linked = LinkOnce(source, folder + "/" + name);
  if (linked && *linked == Linked::kNameTaken) {
    linked = LinkOnce(source, folder + "/" + remote_id + "_" + name);
  }
  if (!linked) return Errorf("could not create hard link: %w", linked.error());
  return base::Ok();
}

}  // namespace

Result<std::string> Exporter::BuildCollectionDirectory(const std::string& target,
                                                       const std::string& stored_name) const {
  std::string folder = target + "/collections";
  for (const std::string& segment : CollectionSegments(stored_name)) folder += "/" + segment;
  if (auto made = MakeExportDir(folder); !made) {
    return Errorf("could not create collection directory: %w", made.error());
  }
  return folder;
}

Result<> Exporter::LinkMedium(const std::string& target, const std::string& folder,
                              const db::GetMediaWithoutCollectionRow& row) const {
  const std::string remote_id = row.remote_id.value_or("");
  auto source = ExportMediaPath(target, remote_id, row.file_name);
  if (!source) return Errorf("could not find export path for media: %w", source.error());
  BX_TRY(LinkInto(*source, folder, remote_id, row.file_name));
  if (!IsLivePhotoRow(row)) return base::Ok();
  auto sidecar = ExportSidecarPath(target, remote_id);
  if (!sidecar) {
    return Errorf("could not find export path for live photo sidecar: %w", sidecar.error());
  }
  return LinkInto(*sidecar, folder, remote_id, SidecarFileName(row.file_name));
}

Result<> Exporter::RestoreCollections(const base::Context& ctx, const std::string& target,
                                      app::AsyncTaskObserver& observer) const {
  return utils::MeasureDurationE(s_.logger, "RestoreCollections",
                                 [&] { return RestoreCollectionsCtx(ctx, target, observer); });
}

Result<> Exporter::RestoreCollectionsCtx(const base::Context& ctx, const std::string& target,
                                         app::AsyncTaskObserver&) const {
  return utils::MeasureDurationE(s_.logger, "RestoreCollectionsCtx", [&]() -> Result<> {
    if (auto ended = ctx.Err()) return *ended;
    auto memberships = s_.repo->GetCollectionMediaAssociations(ctx);
    if (!memberships) {
      return Errorf("could not get collection media associations: %w", memberships.error());
    }
    const std::string collections = target + "/collections/";
    const std::string trash = collections + s_.translate("Trash");
    if (auto made = MakeExportDir(trash); !made) {
      return Errorf("could not create trash directory: %w", made.error());
    }
    const std::string unsorted = collections + s_.translate("NotInAnyCollection");
    if (auto made = MakeExportDir(unsorted); !made) {
      return Errorf("could not create NotInAnyCollection directory: %w", made.error());
    }

    // Memberships come collection by collection: the folder of the last one
    // is reused.
    std::string last_name, last_folder;
    for (const db::GetCollectionMediaAssociationsRow& row : *memberships) {
      if (auto ended = ctx.Err()) return *ended;
      if (row.state == 2) {
        BX_TRY(LinkMedium(target, trash, row));
        continue;
      }
      if (last_folder.empty() || row.collection_name != last_name) {
        last_folder = BX_TRY(BuildCollectionDirectory(target, row.collection_name));
        last_name = row.collection_name;
      }
      BX_TRY(LinkMedium(target, last_folder, row));
    }

    auto loose = s_.repo->GetMediaWithoutCollection(ctx);
    if (!loose) return Errorf("could not get media without collection: %w", loose.error());
    for (const db::GetMediaWithoutCollectionRow& row : *loose) {
      if (auto ended = ctx.Err()) return *ended;
      BX_TRY(LinkMedium(target, row.state == 2 ? trash : unsorted, row));
    }
    return base::Ok();
  });
}

}  // namespace brendolax::sharing
