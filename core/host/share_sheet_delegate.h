// The share sheet's way into the core: a share link of the selected media or of
// a whole collection, made on a thread of the delegates and reported through
// SetResult or SetError (the facade's error text unchanged), and the files the
// platform's share sheet sends. Decrypted copies made for a share are removed
// when a preparation fails, and otherwise kept until a preparation begins after
// theirs has ended, or until the delegate goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/facade/brendolax_core.h"
#include "core/facade/view_model_set.h"
#include "core/utils/run/task_group.h"
#include "core/viewmodels/screens/share_bottom_sheet_delegate.h"

namespace brendolax::host {

// "3,12": decimal ids joined by commas; empty for no ids.
std::string IdsToString(const std::vector<int64_t>& ids);

class CoreShareSheetDelegate final : public screens::ShareBottomSheetDelegate {
 public:
  // Makes the file of one medium's representation for the sheet.
  using FileSource = std::function<base::Result<sharing::ShareableFile>(
      int64_t media_id, std::string_view representation)>;

  // The files are the facade's shareable files.
  CoreShareSheetDelegate(facade::BrendolaxCore& core, const facade::ViewModelSet& models,
                         utils::TaskGroup& threads);
  CoreShareSheetDelegate(facade::BrendolaxCore& core, const facade::ViewModelSet& models,
                         utils::TaskGroup& threads, FileSource files)
      : core_(core), models_(models), threads_(threads), files_(std::move(files)) {}
  // Finishes the files still handed out.
  ~CoreShareSheetDelegate() override;

  // The request's collection and meta flag are not used.
  void CreateAdHocShare(const screens::ShareBottomSheetCreateRequest& request) override;
  // The request's name, media and meta flag are not used.
  void CreateCollectionShare(const screens::ShareBottomSheetCreateRequest& request) override;
  // The first failure returns unchanged, with what was prepared before it
  // finished.
  base::Result<std::vector<screens::ShareBottomSheetNativeFileData>> PrepareNativeShare(
      const std::vector<int64_t>& ids, const std::string& representation,
      const std::function<void(int64_t done)>& progress) override;

 private:
  using Files = std::vector<sharing::ShareableFile>;

  void Report(const base::Result<sharing::ShareResult>& result);
  static void FinishAll(Files& files);

  facade::BrendolaxCore& core_;
  const facade::ViewModelSet& models_;
  utils::TaskGroup& threads_;
  const FileSource files_;
  std::mutex mu_;
  Files handed_out_;  // guarded by mu_: the files of the preparations ended
};

}  // namespace brendolax::host
