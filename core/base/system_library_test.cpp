/*
 * Exercises SystemLibrary against the real C library: a known function is bound and called, then a
 * missing library and a missing function must each raise a Stop.
 */
#include "core/base/system_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/stop.h"

namespace brendolax::base {
namespace {

using ::testing::HasSubstr;

TEST(SystemLibraryTest, BindsAFunctionOfTheLibrary) {
  const SystemLibrary library("libc.so.6");
  // Takes the pointer type from strlen's declaration; Bind casts the address it finds to that
  // type.
  decltype(&std::strlen) length = nullptr;
  library.Bind("strlen", length);
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
}

// A library or function that is missing is a broken installation, named in the stop.
TEST(SystemLibraryTest, AMissingLibraryOrFunctionStopsNamingIt) {
  try {
    SystemLibrary missing("libbrendolax-none.so.1");
    FAIL() << "a missing library was opened";
  } catch (const Stop& stop) {
    // Only the start is compared, because the rest is the dynamic loader's own wording.
    EXPECT_THAT(stop.Message(), HasSubstr("failed to load libbrendolax-none.so.1: "));
  }
  const SystemLibrary library("libc.so.6");
  void (*none)() = nullptr;
  try {
    library.Bind("brendolax_none", none);
    FAIL() << "a missing function was bound";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.Message(), "libc.so.6 has no brendolax_none");
  }
}

}  // namespace
}  // namespace brendolax::base
