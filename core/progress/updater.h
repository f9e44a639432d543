// How a long operation (a download) reports its progress, and the updater that ignores
// every report.
#pragma once

#include <memory>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::progress {

class Updater {
 public:
  virtual ~Updater() = default;
  virtual void Error(const base::Error& err) = 0;
  virtual void Finish() = 0;
  virtual double GetProgress() const = 0;
  virtual void SetAction(std::string_view action) = 0;
  // A fraction of the whole, from 0 to 1.
  virtual void SetProgress(double fraction) = 0;
  // An updater for a part of the work, weighing `fraction` of the whole.
  virtual std::shared_ptr<Updater> Sub(double fraction) = 0;
};

// Drops every report; its progress is always 0.
class NilUpdater final : public Updater {
 public:
  void Error(const base::Error&) override {}
  void Finish() override {}
  double GetProgress() const override { return 0; }
  void SetAction(std::string_view) override {}
  void SetProgress(double) override {}
  std::shared_ptr<Updater> Sub(double) override;
};

std::shared_ptr<Updater> NewNilTracker();

// One NilUpdater for every caller that wants no reports (it holds no state, so any number
// of threads may share it).
Updater& NoProgress();

}  // namespace brendolax::progress
