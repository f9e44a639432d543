#include "core/intake/folder_rescan.h"

#include <vector>

#include "core/base/format.h"
#include "core/intake/media_page.h"

namespace brendolax::intake {

namespace {

base::Result<> ContextError(const base::Context& ctx) {
  if (auto err = ctx.Err()) return *err;
  return base::Ok();
}

}  // namespace

base::Result<> FolderRescan::Rescan(const base::Context& ctx, const std::string& folder) {
  BX_TRY(ContextError(ctx));
  // The intake's context ends with the rescan, whichever way it leaves.
  base::CancellableContext intake_ctx = base::WithCancel(ctx);
  base::Result<> result = TakeIn(intake_ctx.ctx, folder);
  intake_ctx.cancel();
  return result;
}

base::Result<> FolderRescan::TakeIn(const base::Context& ctx, const std::string& folder) {
  auto bytes = host_.RescanFolder(folder);
  if (!bytes) return base::Errorf("scan folder %q: %w", folder, bytes.error());
  auto page = DecodeMediaPage(*bytes);
  if (!page) return base::Errorf("decode scan for folder %q: %w", folder, page.error());
  std::vector<IntakeRequest> requests;
  requests.reserve(page->items_size());
  for (const ::platform::LocalMediaItemData& item : page->items()) {
    requests.push_back(BX_TRY(RequestOf(&item)));
  }
  // The page's items share their transactions; each one that went in stays,
  // and the cursor moves only once all of them did.
  MediaIntake::PageResult taken = intake_.AddAll(ctx, requests);
  if (!taken.result) {
    if (taken.ended) return taken.result;
    return base::Errorf("import item %q from folder %q: %w", page->items(taken.taken).uri(), folder,
                        taken.result.error());
  }
  BX_TRY(ContextError(ctx));
  auto* committer = dynamic_cast<platform::FolderRescanCommitter*>(&host_);
  if (committer == nullptr) return base::Ok();
  if (auto committed = committer->CommitFolderRescan(folder, page->next_cursor()); !committed) {
    return base::Errorf("commit scan for folder %q: %w", folder, committed.error());
  }
  return base::Ok();
}

}  // namespace brendolax::intake
