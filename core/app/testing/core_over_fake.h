// A core over a desktop host in a temporary folder, its service addresses pointed at a
// stateful fake of the service on 127.0.0.1, every log line kept; for the tests of the
// areas built over the core.
//
//   testing::CoreOverFake f;
//   f.StoreAccount();
//   Area area(f.core(), f.core());  // the core fills each piece the area takes
#pragma once

#include <memory>
#include <optional>

#include "core/api/testing/stateful_fake.h"
#include "core/app/core.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"

namespace brendolax::app::testing {

// Stores the fake's account in the core's library and gives its client the account's key, as a
// login would (without the key derivations).
void StoreTestAccount(Core& core);

class CoreOverFake {
 public:
  // `request_timeout` shortens the service client's time-out of one call.
  explicit CoreOverFake(std::optional<base::Duration> request_timeout = std::nullopt);
  ~CoreOverFake();  // closes the core

  Core& core() { return *core_; }
  api::testing::StatefulFake& fake() { return fake_; }
  api::testing::FakeService& service() { return fake_.service(); }
  const base::LogCapture& log() const { return log_; }
  const base::testing::TempFolder& folder() const { return folder_; }

  void StoreAccount() { StoreTestAccount(*core_); }

 private:
  base::testing::TempFolder folder_;
  base::LogCapture log_;
  api::testing::StatefulFake fake_;
  std::unique_ptr<Core> core_;
};

}  // namespace brendolax::app::testing
