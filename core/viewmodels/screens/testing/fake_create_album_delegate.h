// A CreateAlbumDelegate for tests that records each request and then runs `answer`, as
// the core reports back on the requesting thread.
#pragma once

#include <functional>
#include <string>

#include "core/viewmodels/screens/create_album_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

class FakeCreateAlbumDelegate : public CreateAlbumDelegate {
 public:
  void CreateNormalRequested(const std::string& name) override {
    log.Add("CreateNormalRequested(" + name + ")");
    if (answer) answer(false);
  }
  void CreateSharedRequested(const std::string& name) override {
    log.Add("CreateSharedRequested(" + name + ")");
    if (answer) answer(true);
  }

  CallLog log;
  std::function<void(bool shared)> answer;
};

}  // namespace brendolax::screens::testing
