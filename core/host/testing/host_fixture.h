// A host built as a core builds it, over a migrated library in a temporary folder, with
// every log line kept. The platform name chooses whether grid and viewer exist.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/base/testing/log_capture.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/host/build_view_models.h"
#include "core/i18n/translations.h"

namespace brendolax::host::testing {

class HostFixture {
 public:
  // Builds again, for the settings a test stored first.
  ViewModels& Build(std::string_view platform = "cli") {
    host_.reset();
    auto built = BuildViewModels(log_.logger(), "1.5.1", platform, library_.repo(), translations_);
    EXPECT_TRUE(built.has_value()) << built.error().Message();
    if (built) host_ = *std::move(built);
    return *host_;
  }

  ViewModels& host() { return *host_; }
  const facade::ViewModelSet& models() { return host_->models(); }
  db::testing::RepoFixture& library() { return library_; }
  db::Repo& repo() { return library_.repo(); }
  const i18n::Translations& translations() const { return translations_; }
  const base::LogCapture& log() const { return log_; }

 private:
  db::testing::RepoFixture library_;
  i18n::Translations translations_;
  base::LogCapture log_;
  std::unique_ptr<ViewModels> host_;  // last: it uses everything above
};

// Wire bytes of a message, as a shell sends them.
template <class M>
std::string Wire(const M& message) {
  return message.SerializeAsString();
}

}  // namespace brendolax::host::testing
