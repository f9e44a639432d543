/*
 * Turns the share sheet's requests into facade calls. Share links are made on the task group and
 * end in the sheet's view model, while files for a native share are prepared on the caller's
 * thread and returned. Prepared files collect in handed_out_ under mu_ until a later preparation
 * or the destructor finishes them.
 */
#include "core/host/share_sheet_delegate.h"

#include <iterator>
#include <utility>

namespace brendolax::host {

std::string IdsToString(const std::vector<int64_t>& ids) {
  std::string text;
  for (const int64_t id : ids) {
    // Each id adds at least one digit, so the text is empty only before the first id and no comma
    // leads.
    if (!text.empty()) text += ',';
    text += std::to_string(id);
  }
  return text;
}

CoreShareSheetDelegate::CoreShareSheetDelegate(facade::BrendolaxCore& core,
                                               const facade::ViewModelSet& models,
                                               utils::TaskGroup& threads)
    : CoreShareSheetDelegate(core, models, threads,
                             [&core](int64_t id, std::string_view representation) {
                               return core.GetShareableFile(id, representation);
                             }) {}

// No lock is taken, because no other call may be running on the delegate by now.
CoreShareSheetDelegate::~CoreShareSheetDelegate() { FinishAll(handed_out_); }

void CoreShareSheetDelegate::CreateAdHocShare(
    const screens::ShareBottomSheetCreateRequest& request) {
  sharing::ShareParameters params{
      .name = request.name,
      .valid_minutes = request.valid_minutes,
      .id_list = IdsToString(request.selected_ids),
      .allow_uploads = request.allow_uploads,
  };
  // The task owns its parameters, since the request may be gone when it runs. It also uses this,
  // so the delegate must outlive it.
  threads_.Go([this, params = std::move(params)](const base::Context& ctx) mutable {
    Report(core_.CreateAdHocShareSync(ctx, params));
  });
}

void CoreShareSheetDelegate::CreateCollectionShare(
    const screens::ShareBottomSheetCreateRequest& request) {
  sharing::ShareCollectionParameters params{
      .valid_minutes = request.valid_minutes,
      .collection_id = request.collection_id,
      .allow_uploads = request.allow_uploads,
  };
  threads_.Go([this, params](const base::Context& ctx) mutable {
    Report(core_.CreateCollectionShareSync(ctx, params));
  });
}

// Runs on the task's thread and sets either an error or a result, not both.
void CoreShareSheetDelegate::Report(const base::Result<sharing::ShareResult>& result) {
  if (!result) {
    models_.share_bottom_sheet->SetError(result.error().Message());
    return;
  }
  models_.share_bottom_sheet->SetResult(
      result->link, result->link_display,
      std::string(result->qr_code.begin(), result->qr_code.end()));
}

base::Result<std::vector<screens::ShareBottomSheetNativeFileData>>
CoreShareSheetDelegate::PrepareNativeShare(const std::vector<int64_t>& ids,
                                           const std::string& representation,
                                           const std::function<void(int64_t done)>& progress) {
  // A new preparation means the sheet has sent the files of those that ended before
  // it began.
  Files earlier;
  {
    std::lock_guard lock(mu_);
    // The list is taken under the lock but finished outside it, so a parallel preparation need not
    // wait for the file work.
    earlier = std::exchange(handed_out_, {});
  }
  FinishAll(earlier);

  Files prepared;
  std::vector<screens::ShareBottomSheetNativeFileData> data;
  for (const int64_t id : ids) {
    base::Result<sharing::ShareableFile> file = files_(id, representation);
    if (!file) {
      FinishAll(prepared);
      return file.error();
    }
    // Path and size are read before the next line moves the file away.
    data.push_back({.path = file->Path, .size = file->Size});
    prepared.push_back(*std::move(file));
    if (progress) progress(static_cast<int64_t>(prepared.size()));
  }
  // A preparation that ran alongside this one keeps its files: the sheet may be
  // sending them.
  std::lock_guard lock(mu_);
  // Files are handed out only after the whole list succeeded; a failure has already finished its
  // own.
  std::move(prepared.begin(), prepared.end(), std::back_inserter(handed_out_));
  return data;
}

void CoreShareSheetDelegate::FinishAll(Files& files) {
  for (sharing::ShareableFile& file : files) file.Finish();
  files.clear();
}

}  // namespace brendolax::host
