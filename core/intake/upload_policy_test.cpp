/*
 * Checks the policy's decisions against a table of connections and cellular settings, then without
 * a login, then with an empty and a filled queue. The fixtures supply the login, the connection
 * and the log that the policy reads and writes.
 */
#include "core/intake/upload_policy.h"

#include <gtest/gtest.h>

#include "core/intake/testing/intake_fixture.h"

namespace brendolax::intake {
namespace {

TEST(UploadPolicyTest, TheConnectionAndTheCellularSwitchDecide) {
  struct Case {
    std::string connection;
    std::string cellular;  // "" leaves the setting unset
    bool upload;
    bool sync;
  };
  const Case cases[] = {
      {"wifi", "", true, true},          {"cellular", "", false, true},
      {"cellular", "true", true, true},  {"cellular", "false", false, true},
      {"offline", "true", false, false}, {"satellite", "true", false, true},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, so that neither the setting nor a log line carries over to
    // the next.
    testing::IntakeFixture f("android");
    f.LogIn();
    f.android().SetConnectionType(c.connection);
    if (!c.cellular.empty()) f.SetSetting("backupCellular", c.cellular);
    EXPECT_EQ(f.policy().ShouldUpload(), c.upload) << c.connection << " " << c.cellular;
    EXPECT_EQ(f.policy().ShouldSyncRemote(), c.sync) << c.connection;
    EXPECT_EQ(f.policy().GetConnectionType(), c.connection);
    // The login is in place, so a refusal here must come from the connection and must name it in
    // the log.
    if (!c.upload) {
      EXPECT_EQ(f.log().Find("not backing up due to connection state")->Attr("connection"),
                c.connection);
    }
  }
}

TEST(UploadPolicyTest, NobodyLoggedInNeitherUploadsNorSyncs) {
  testing::IntakeFixture f("cli");
  EXPECT_FALSE(f.policy().ShouldUpload());
  EXPECT_FALSE(f.policy().ShouldSyncRemote());
  EXPECT_TRUE(f.log().Has(base::kLevelWarn, "should upload returns false because not logged in"));
}

TEST(UploadPolicyTest, TheDesktopUploadsOnlyWhenSomethingWaits) {
  testing::IntakeFixture f("cli");
  f.LogIn();
  EXPECT_TRUE(f.policy().ShouldUpload());
  EXPECT_FALSE(f.policy().WouldUpload());
  // One row not yet uploaded is all that changes between the two WouldUpload answers.
  f.library().library().Insert(db::Medium{.local_reference = "/a.jpg", .state = -5});
  EXPECT_TRUE(f.policy().WouldUpload());
}

}  // namespace
}  // namespace brendolax::intake
