/*
 * Builds a core whose service address is the fake's, and closes it again when the fixture goes.
 * StoreTestAccount fills in the account without a login: first the repo, then the API client,
 * which need the same key.
 */
#include "core/app/testing/core_over_fake.h"

#include <gtest/gtest.h>

#include "core/api/testing/test_account.h"
#include "core/platform/desktop/desktop_platform.h"

namespace brendolax::app::testing {

CoreOverFake::CoreOverFake(std::optional<base::Duration> request_timeout) {
  auto host = platform::NewDesktopPlatform("device", folder_.path(), log_.logger(), true);
  CoreOptions options;
  options.logger = log_.logger();
  options.leveler = log_.level();
  options.base_url = fake_.BaseUrl();
  options.probe_text_recognition = false;
  options.request_timeout = request_timeout;
  auto core = NewCore(host, options);
  if (!core) ADD_FAILURE() << core.error().Message();
  core_ = std::move(*core);
}

CoreOverFake::~CoreOverFake() {
  if (core_) {
    // Closed here while the folder, log and fake still exist. A close that fails also fails the
    // test.
    EXPECT_TRUE(core_->Close());
  }
}

void StoreTestAccount(Core& core) {
  const auto& a = api::testing::TestAccount::Primary();
  db::AccountSettings s;
  s.account_id = a.id.String();
  s.email = a.email;
  s.first_name = a.first_name;
  s.last_name = a.last_name;
  s.api_key = "api-key";
  s.index_key = a.index_key;
  s.default_collection_key = a.default_collection_key;
  s.label_key = a.label_key;
  s.main_key = a.main_key;
  s.default_collection_id = a.default_collection_id.String();
  // ASSERT_TRUE returns from this function only: if storing fails, the client gets no key, but the
  // calling test runs on.
  ASSERT_TRUE(core.repo()->SetAccount(base::Context::Background(), s));
  core.api_client()->SetApiKey(s.api_key);
}

}  // namespace brendolax::app::testing
