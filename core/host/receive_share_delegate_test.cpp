/*
 * Runs the delegate against a fake server and checks what the screen's models render afterwards.
 * Sharer makes real share links through the same fake that the delegate's facade talks to, so a
 * link made on one side can be loaded on the other. Who counts as the share's owner depends on the
 * account stored on the receiving side, which SwitchAccount changes. The Load and Accept helpers
 * wait for the background task before they render.
 */
#include "core/host/receive_share_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/host/testing/facade_host_fixture.h"
#include "core/sharing/shares.h"
#include "core/sharing/testing/sharing_fixture.h"

namespace brendolax::host {
namespace {

using ::testing::HasSubstr;

// A library that shares one uploaded photo through the same fake, which counts every
// share as made by its one account.
struct Sharer {
  explicit Sharer(api::testing::StatefulFake& fake) {
    db::AccountSettings account{.account_id = "5",
                                .email = "second@example.org",
                                .index_key = crypto::Bytes(32, 9),
                                .default_collection_key = crypto::Bytes(32, 1),
                                .label_key = crypto::Bytes(32, 2),
                                .main_key = crypto::Bytes(32, 3)};
    // A constructor cannot use the ASSERT macros, which return from the function, so the failure
    // is recorded and construction goes on.
    if (!f.repo().SetAccount(base::Context(), account)) ADD_FAILURE() << "no account stored";
    shares = std::make_unique<sharing::Shares>(sharing::ShareServices{
        .repo = f.repo_ptr(),
        .client = std::make_shared<api::ApiClient>(fake.BaseUrl(), "agent", f.logger()),
        .connection_type = [] { return "wifi"; },
        .upload_medium = [](const base::Context&, int64_t) { return base::Ok(); },
        .push_local_changes = [](const base::Context&) { return base::Ok(); },
        .set_pending_share_link = [](std::string, std::string) {},
        .qr_code = [](std::string_view) { return base::Result<crypto::Bytes>(crypto::Bytes{}); },
        .tasks = &tasks,
        .logger = f.logger(),
    });
  }

  // Gives the link of a new share of one medium. A failure is recorded and gives an empty link, so
  // the calling test goes on but cannot pass.
  std::string Share(const std::string& name, bool uploads) {
    sharing::ShareParameters params{.name = name,
                                    .valid_minutes = 60,
                                    .id_list = std::to_string(f.Medium("901")),
                                    .allow_uploads = uploads};
    auto created = shares->CreateAdHocShareSync(base::Context(), params);
    if (!created) ADD_FAILURE() << created.error().Message();
    return created ? created->link : "";
  }

  // The order matters for destruction: shares goes first, while the task group it points to and
  // the fixture whose repository it uses still exist.
  sharing::testing::SharingFixture f;
  utils::TaskGroup tasks;
  std::unique_ptr<sharing::Shares> shares;
};

class ReceiveShareDelegateTest : public ::testing::Test {
 protected:
  ReceiveShareDelegateTest() {
    f_.StoreAccount();
    f_.Open();
    delegate_ = std::make_unique<CoreReceiveShareDelegate>(f_.facade(), f_.models(), threads_);
  }

  // Another account than the fake's is logged in here.
  void SwitchAccount(std::string_view id) {
    // The delegate holds references to the facade and the models, so it is dropped before the
    // fixture opens again and is built anew from what the fixture then hands out.
    delegate_.reset();
    f_.Store("accountId", id);
    f_.Open();
    delegate_ = std::make_unique<CoreReceiveShareDelegate>(f_.facade(), f_.models(), threads_);
  }

  ReceiveShareState Load(const std::string& link) {
    delegate_->LoadRequested(link);
    // The request only starts a task. Without the wait the render could come before the task has
    // set its result.
    threads_.Wait();
    return f_.models().receive_share->Render();
  }
  ReceiveShareState Accept(const std::string& link) {
    delegate_->AcceptRequested(link);
    threads_.Wait();
    return f_.models().receive_share->Render();
  }

  testing::FacadeHostFixture f_;
  utils::TaskGroup threads_;
  std::unique_ptr<CoreReceiveShareDelegate> delegate_;
};

TEST_F(ReceiveShareDelegateTest, ABadLinkEndsInItsErrorTexts) {
  // One bad link gives two texts, since Load and Accept each have their own key for errors other
  // than being offline.
  EXPECT_EQ(Load("https://share.example.org/s/123").errormessage(),
            "This share link is invalid or has expired.");
  EXPECT_EQ(Accept("https://share.example.org/s/123").errormessage(),
            "Something went wrong accepting the share. Please try again.");
}

TEST_F(ReceiveShareDelegateTest, LoadingWhileLoggedOutAsksForALoginAndSendsNothing) {
  ASSERT_TRUE(f_.facade().Logout());
  // Counted after the logout, so requests the logout itself may send do not blur the comparison.
  const size_t requests = f_.fake().service().RequestLines().size();
  EXPECT_EQ(Load("https://share.example.org/s/123#pw").errormessage(),
            "Please log in first to accept this share.");
  EXPECT_EQ(f_.fake().service().RequestLines().size(), requests);
}

TEST_F(ReceiveShareDelegateTest, AnotherAccountsShareIsPreviewedAcceptedAndOpened) {
  Sharer other(f_.fake());
  const std::string link = other.Share("Holiday\x1b[2J", true);
  // The share was made as the fake's account. Once "5" is stored here, the creator differs from
  // the local account and the own-share check lets the link through.
  SwitchAccount("5");

  ReceiveShareState preview = Load(link);
  ASSERT_EQ(preview.errormessage(), "");
  // The escape byte alone is replaced; the "[2J" after it is plain text and stays.
  EXPECT_EQ(preview.sharename(), "Holiday\uFFFD[2J");  // no escape sequence reaches the screen
  EXPECT_TRUE(preview.allowuploads());

  const ReceiveShareState accepted = Accept(link);
  ASSERT_GT(accepted.collectionid(), 0) << accepted.DebugString();
  const AppState app = f_.models().app->Render();
  EXPECT_EQ(app.pendingnavigation().route(), "/album/" + std::to_string(accepted.collectionid()));
  EXPECT_FALSE(app.pendingnavigation().reset_back_stack());
  EXPECT_EQ(app.receiveshareurl(), "");

  // Loaded again, the link goes straight to the album it already is.
  EXPECT_EQ(Load(link).collectionid(), accepted.collectionid());
}

TEST_F(ReceiveShareDelegateTest, OwnSharesAreRefused) {
  Sharer other(f_.fake());
  const std::string link = other.Share("Mine", false);
  // No account switch here: the stored account is still the one the fake names as the creator, so
  // the load stops before any preview.
  EXPECT_EQ(Load(link).errormessage(), "You cannot accept your own share.");
}

}  // namespace
}  // namespace brendolax::host
