// The share sheet's way into the core: a share link of the selected media or of
// a whole collection, made on a thread of the delegates and reported through
// SetResult or SetError (the facade's error text unchanged), and the files the
// platform's share sheet sends. Decrypted copies made for a share are removed
// when a preparation fails, and otherwise kept until a preparation begins after
// theirs has ended, or until the delegate goes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/facade/brendolax_core.h"
#include "core/host/view_model_set.h"
#include "core/utils/task_group.h"
#include "core/viewmodels/screens/share_bottom_sheet_delegate.h"

namespace brendolax::host {

// "3,12": decimal ids joined by commas; empty for no ids.
std::string IdsToString(const std::vector<int64_t>& ids);

class CoreShareSheetDelegate final : public screens::ShareBottomSheetDelegate {
 public:
  CoreShareSheetDelegate(facade::BrendolaxCore& core, const ViewModelSet& models,
                         utils::TaskGroup& threads)
      : core_(core), models_(models), threads_(threads) {}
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
  using Files = std::vector<facade::ShareableFile>;

  void Report(const base::Result<sharing::ShareResult>& result);
  static void FinishAll(Files& files);

  facade::BrendolaxCore& core_;
  const ViewModelSet& models_;
  utils::TaskGroup& threads_;
  std::mutex mu_;
  Files handed_out_;  // guarded by mu_: the files of the preparations ended
};

}  // namespace brendolax::host
