// The backup preferences the intake and the upload rules read for every
// decision: the photo ("camera") and video switches, the backup mode and backup
// over cellular. The settings object of the core implements them with its
// cache; StoredBackupSwitches reads the stored settings at each call.
#pragma once

#include <memory>
#include <string>

#include "core/db/repo/repo.h"

namespace brendolax::intake {

class BackupSwitches {
 public:
  virtual ~BackupSwitches() = default;
  virtual bool IsCameraEnabled() = 0;
  virtual bool IsVideoEnabled() = 0;
  // "manual" when none is stored.
  virtual std::string GetBackupMode() = 0;
  virtual bool IsBackupCellularEnabled() = 0;
};

class StoredBackupSwitches final : public BackupSwitches {
 public:
  explicit StoredBackupSwitches(std::shared_ptr<db::Repo> repo) : repo_(std::move(repo)) {}
  bool IsCameraEnabled() override;
  bool IsVideoEnabled() override;
  std::string GetBackupMode() override;
  bool IsBackupCellularEnabled() override;

 private:
  bool IsOn(std::string_view key) const;
  std::shared_ptr<db::Repo> repo_;
};

}  // namespace brendolax::intake
