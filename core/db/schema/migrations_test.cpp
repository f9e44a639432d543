/*
 * Holds every supplied step to the name and hash recorded for it, and pins down how the Verifier
 * hashes text. Each step's function runs against a fresh Verifier and a counting repository, so no
 * database is needed and no text carries over to the next step.
 */
#include "core/db/schema/migrations.h"

#include <gtest/gtest.h>

#include "core/db/schema/recorded_steps.h"
#include "core/db/schema/recorder.h"
#include "core/db/schema/testing/counting_repository.h"

namespace brendolax::db {
namespace {

// Every step's text still gives the hash that every library recorded for it.
TEST(LibraryMigrationsTest, NamesAndHashesAreTheRecordedOnes) {
  const std::vector<Migration> steps = LibraryMigrations();
  const std::span<const RecordedStep> recorded = RecordedSteps();
  ASSERT_EQ(steps.size(), recorded.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    testing::CountingRepository repo;
    Verifier verifier;
    EXPECT_TRUE(steps[i].code(verifier, repo)) << i;
    EXPECT_EQ(steps[i].name, recorded[i].name) << i;
    EXPECT_EQ(verifier.Hash(), recorded[i].hash) << i << " " << steps[i].name;
    EXPECT_EQ(steps[i].hash, recorded[i].hash) << i << " " << steps[i].name;
  }
}

TEST(VerifierTest, HashIgnoresBlanksTabsAndLineBreaks) {
  // Both sides come down to CREATETABLEt(xINT,yTEXT); so neither the layout nor the split into
  // several Exec calls affects the hash.
  Verifier one_call, split;
  ASSERT_TRUE(one_call.Exec("CREATE TABLE t (\n\tx INT,\r\n y TEXT\n);"));
  ASSERT_TRUE(split.Exec("CREATE TABLE t(x INT,"));
  ASSERT_TRUE(split.Exec("yTEXT);"));
  ASSERT_TRUE(split.Repair("DELETE FROM t;"));  // not recorded
  EXPECT_EQ(one_call.Hash(), split.Hash());
  EXPECT_EQ(RemoveWhitespace(" a\tb\nc\rd "), "abcd");
  EXPECT_EQ(Verifier().Hash(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace brendolax::db
