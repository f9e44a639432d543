// The screen after the first login ("onboarding"): the media-library permission, the
// choice of backup mode, then the first synchronisation shown as an ordered list of stages
// ("search", "media", "collections", "labels" and, where the platform imports its own
// library, "import"), each with a status and a short count label. Finishing the last
// stage sends the shell to the main grid through the app view model.
//
// The view model decides nothing about synchronisation: its delegate runs it, and the
// sync engine and the core report progress through the stage setters, which may come
// from any thread. Lock order: this view model's lock before the app view model's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/indexer.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/screens/onboarding_delegate.h"
#include "core/viewmodels/screens/translate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

class OnboardingViewModel {
 public:
  using Handler = viewmodels::ViewModel<OnboardingState>::Handler;

  // In the permission phase, with the default stages; `import` adds the stage "import".
  OnboardingViewModel(Translate translate, bool import);

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  OnboardingState Render() { return vm_.Render(); }

  // Not owned; it must outlive this view model.
  void SetAppViewModel(viewmodels::AppNavigator* app);
  // Stores the delegate, then resets.
  void SetDelegate(std::shared_ptr<OnboardingDelegate> delegate);

  // Back to the permission phase with the default stages; moves on to the backup-mode
  // choice at once when the platform has granted full access. Counts stay.
  void Reset();
  // The default stages again; phase, permission and counts stay.
  void ResetSyncState();
  // The backup-mode buttons and permission reports; anything else is ignored.
  void HandleEvent(const OnboardingEvent& event);

  // Stage setters. A stage is found by its exact id; each setter notifies, also when no
  // stage has the id.
  void SetStageInProgress(std::string_view id);
  // Stores the count and shows its label.
  void SetStageCount(std::string_view id, int32_t count);
  // Shows the label of the stored count plus `diff` without storing the sum.
  void AddStageCountDiffVolatile(std::string_view id, int32_t diff);
  void AddStageCountDiffPersist(std::string_view id, int32_t diff);
  // The label of the "media" stage.
  void SetMediaCounts(int32_t media, int32_t labels, int32_t faces);
  // The media of albums, shown beside the album count of the "collections" stage.
  void SetCollectionMediaCount(int32_t count);
  // Done, with the count's label when it is above 0 (-1: none); the last stage
  // navigates to "/maingrid".
  void SetStageDone(std::string_view id, int32_t count);

 private:
  struct Stage {
    std::string id;
    std::string label;
    ::OnboardingStageStatus status = INITIAL_SYNC_STAGE_STATUS_PENDING;
    std::string count_label;
  };
  using Lock = std::unique_lock<std::mutex>;

  OnboardingState RenderLocked() const;
  std::vector<Stage> DefaultStages(bool import) const;
  Stage* FindStageLocked(std::string_view id);
  int32_t StoredCountLocked(std::string_view id) const;
  std::string CountLabelLocked(std::string_view id, int32_t count) const;
  void SetStageCountLocked(std::string_view id, int32_t count);
  void ApplyPermission(::PermissionStatus status);
  void StartSyncing();
  void StartSync(Lock lock);

  viewmodels::ViewModel<OnboardingState> vm_;
  const Translate translate_;
  // Guarded by vm_'s lock.
  std::vector<Stage> stages_;
  bool do_import_;
  ::OnboardingPhase phase_ = ONBOARDING_PHASE_PERMISSION;
  ::PermissionStatus permission_ = PERMISSION_STATUS_NOT_DETERMINED;
  // The last stored count per stage id, and "collectionsmedia"; never cleared.
  std::map<std::string, int32_t, std::less<>> stage_counts_;
  viewmodels::AppNavigator* app_ = nullptr;
  std::shared_ptr<OnboardingDelegate> delegate_;
};

// Passes the index service's progress of the first synchronisation to the "labels" stage.
class OvmIndexObserver : public search::IndexObserver {
 public:
  explicit OvmIndexObserver(OnboardingViewModel& onboarding) : onboarding_(onboarding) {}
  // Every count divisible by 100 (0 included) becomes the "labels" count; the text is not
  // used.
  void SetPending(const std::string& text, int64_t count) override;

 private:
  OnboardingViewModel& onboarding_;
};

}  // namespace brendolax::screens
