// The first-sync screen as the sync engine reports to it.
#pragma once

#include "core/sync/first_sync_stages.h"
#include "core/viewmodels/screens/onboarding_view_model.h"

namespace brendolax::intake {

// Passes each report of the sync engine straight to the onboarding view model, so the engine needs
// only the FirstSyncStages interface and no knowledge of a screen. It keeps no counts or stages of
// its own.
class OnboardingStages final : public sync::FirstSyncStages {
 public:
  explicit OnboardingStages(screens::OnboardingViewModel& vm) : vm_(vm) {}
  void SetStageInProgress(std::string_view id) override { vm_.SetStageInProgress(id); }
  void SetStageDone(std::string_view id, int32_t count) override { vm_.SetStageDone(id, count); }
  void SetStageCount(std::string_view id, int32_t count) override { vm_.SetStageCount(id, count); }
  void SetMediaCounts(int32_t media, int32_t labels, int32_t faces) override {
    vm_.SetMediaCounts(media, labels, faces);
  }
  void SetCollectionMediaCount(int32_t count) override { vm_.SetCollectionMediaCount(count); }
  void AddStageCountDiffVolatile(std::string_view id, int32_t diff) override {
    vm_.AddStageCountDiffVolatile(id, diff);
  }
  void AddStageCountDiffPersist(std::string_view id, int32_t diff) override {
    vm_.AddStageCountDiffPersist(id, diff);
  }

 private:
  // Not owned, so the view model must outlive the adapter; RemoteSyncSequence::Run builds the
  // adapter as a local of one run.
  screens::OnboardingViewModel& vm_;
};

}  // namespace brendolax::intake
