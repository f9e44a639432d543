// A facade over the stateful fake of the service, on a desktop host in a temporary
// folder, with its view models for shells opened over it and every log line kept. The
// command-line platform has a grid; the desktop one has none.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/api/testing/stateful_fake.h"
#include "core/app/testing/core_over_fake.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/facade/brendolax_core.h"
#include "core/facade/testing/internals.h"
#include "core/host/core_view_models.h"
#include "core/platform/desktop/desktop_platform.h"

namespace brendolax::host::testing {

class FacadeHostFixture {
 public:
  explicit FacadeHostFixture(bool with_grid = true) {
    app::CoreOptions options;
    options.logger = log_.logger();
    options.leveler = log_.level();
    options.base_url = fake_.BaseUrl();
    options.tile_endpoint = fake_.BaseUrl();
    options.probe_text_recognition = false;
    auto facade = facade::NewBrendolaxCore(
        platform::NewDesktopPlatform("device", folder_.path(), log_.logger(), with_grid), options);
    if (!facade) ADD_FAILURE() << facade.error().Message();
    facade_ = *std::move(facade);
  }
  ~FacadeHostFixture() {
    views_.reset();
    EXPECT_TRUE(facade_->Close());
  }

  // Opens the view models again, for the settings a test stored first.
  CoreViewModels& Open() {
    views_.reset();
    auto views = CoreViewModels::Open(*facade_);
    if (!views) ADD_FAILURE() << views.error().Message();
    views_ = *std::move(views);
    return *views_;
  }

  // The fake's account, stored as a login would store it.
  void StoreAccount() {
    app::testing::StoreTestAccount(facade::testing::Internals::Core(*facade_));
  }
  void Store(std::string_view key, std::string_view value) {
    ASSERT_TRUE(repo().SetSetting(base::Context::Background(), key, value)) << key;
  }
  std::optional<std::string> Stored(std::string_view key) {
    return repo().GetSetting(base::Context::Background(), key);
  }
  // A medium found on the device and not uploaded yet; type 0 is a photo, 1 a video.
  int64_t Medium(const std::string& local_reference, int64_t type = 0,
                 std::optional<base::Time> ts = std::nullopt) {
    auto m = repo().InsertNotImported(base::Context::Background(),
                                      {.local_reference = local_reference,
                                       .file_name = local_reference + ".jpg",
                                       .ts = ts,
                                       .type = type});
    if (!m) ADD_FAILURE() << m.error().Message();
    return m ? m->id : 0;
  }
  int LogLines(std::string_view text) const {
    int n = 0;
    for (const std::string& line : log_.Lines()) n += line.find(text) != std::string::npos;
    return n;
  }

  facade::BrendolaxCore& facade() { return *facade_; }
  db::Repo& repo() { return facade_->Sources().repo; }
  CoreViewModels& views() { return *views_; }
  ViewModels& host() { return views_->GetViewModels(); }
  const facade::ViewModelSet& models() { return host().models(); }
  api::testing::StatefulFake& fake() { return fake_; }
  const base::LogCapture& log() const { return log_; }
  const base::testing::TempFolder& folder() const { return folder_; }

 private:
  base::testing::TempFolder folder_;
  base::LogCapture log_;
  api::testing::StatefulFake fake_;
  std::unique_ptr<facade::BrendolaxCore> facade_;
  std::unique_ptr<CoreViewModels> views_;  // last: it uses the facade
};

}  // namespace brendolax::host::testing
