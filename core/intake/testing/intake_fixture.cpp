/*
 * Builds the intake's objects over a temporary library and wires them together as the tests need
 * them. The constructor picks the host by platform name, then makes each service after the ones it
 * refers to. SetSetting and LogIn write to the same library afterwards, so the services see a
 * test's settings through the shared repo.
 */
#include "core/intake/testing/intake_fixture.h"

#include <gtest/gtest.h>

namespace brendolax::intake::testing {

namespace {

// The names match exactly, case included: "ios" would give the plain FakeHost, and the fixture's
// ios() would then throw on its cast.
std::shared_ptr<platform::Platform> HostNamed(const std::string& name, const std::string& dir) {
  if (name == "android") return std::make_shared<FakeAndroidHost>(dir);
  if (name == "iOS") return std::make_shared<FakeIosLibraryHost>(dir);
  return std::make_shared<platform::testing::FakeHost>(dir, name);
}

}  // namespace

// repo_fixture_ owns the repo, so repo_ wraps its address with a deleter that does nothing; a
// normal one would destroy it twice.
IntakeFixture::IntakeFixture(std::string platform_name, base::Level log_level)
    : repo_(std::shared_ptr<db::Repo>(&repo_fixture_.repo(), [](db::Repo*) {})),
      log_(log_level),
      translations_(i18n::NewTranslations()),
      crash_(crash::NewCrashHandler(folder_.path(), "", "1.0", "test device",
                                    {.logger = log_.logger()})
                 .value()),
      hub_(std::make_unique<app::ObserverHub>(repo_, *translations_, *crash_, log_.logger())),
      host_(HostNamed(platform_name, folder_.path())),
      switches_(repo_) {
  // Done in the body because calls_ is declared after hub_ and does not exist yet when hub_ is
  // initialized.
  hub_->RegisterGridObserver(std::make_shared<app::testing::RecordingGridObserver>("grid", calls_));
  // The order from here on is fixed: buckets_ dereferences reconciler_, filter_ dereferences
  // buckets_, and intake_ dereferences uploads_ and filter_.
  reconciler_ = std::make_unique<BucketReconciler>(repo_, *host_, screens_, log_.logger());
  // The name is asked of the host at each call, and a failure counts as an empty name.
  buckets_ = std::make_unique<AllowedBuckets>(
      *reconciler_, [this] { return host_->Name().value_or(""); }, repo_, log_.logger());
  filter_ = std::make_unique<CollectionFilter>(repo_, *buckets_, platform_name);
  uploads_ = std::make_unique<upload::UploadService>(repo_, log_.logger(),
                                                     std::make_shared<upload::UploadClient>(),
                                                     nullptr, nullptr, host_, nullptr, 2);
  intake_ =
      std::make_unique<MediaIntake>(repo_, *uploads_, *hub_, switches_, *filter_, log_.logger());
  removal_ = std::make_unique<LocalMediaRemoval>(repo_, *hub_, log_.logger());
  policy_ = std::make_unique<UploadPolicy>(repo_, *host_, switches_, log_.logger());
}

IntakeFixture::~IntakeFixture() = default;

void IntakeFixture::SetSetting(std::string_view key, std::string_view value) {
  // ASSERT_TRUE leaves only this helper, so after a failure the calling test is marked failed but
  // goes on.
  ASSERT_TRUE(repo().SetSetting(base::Context::Background(), key, value));
}

void IntakeFixture::LogIn() {
  ASSERT_TRUE(repo().SetAccount(base::Context::Background(),
                                db::AccountSettings{.account_id = "7",
                                                    .email = "user@example.com",
                                                    .api_key = "key",
                                                    .index_key = crypto::Bytes(32, 1),
                                                    .default_collection_key = crypto::Bytes(32, 2),
                                                    .label_key = crypto::Bytes(32, 3),
                                                    .main_key = crypto::Bytes(32, 4),
                                                    .default_collection_id = "9"}));
}

}  // namespace brendolax::intake::testing
