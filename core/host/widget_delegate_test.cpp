/*
 * Runs the delegate against a real facade from the host fixture, with an account stored and the
 * locale set to US English before the facade opens. Cache puts a few bytes under the widget's
 * image key, so a test decides which medium has an image. The tests then compare loaded entries
 * with GetMediaURL and follow the login state across a logout.
 */
#include "core/host/widget_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/io.h"
#include "core/cache/key.h"
#include "core/host/testing/facade_host_fixture.h"

namespace brendolax::host {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class WidgetDelegateTest : public ::testing::Test {
 protected:
  WidgetDelegateTest() {
    f_.StoreAccount();
    facade::testing::Internals::Core(f_.facade()).mutable_translations().SetLocale("en_US");
    f_.Open();
  }

  // A failed assertion here ends only this helper; the calling test runs on.
  void Cache(int64_t id) {
    static const std::vector<uint8_t> kImage = {1, 2, 3};
    ASSERT_TRUE(facade::testing::Internals::Core(f_.facade())
                    .cache()
                    ->Put(cache::NewPhotoRepKey("1920le", id),
                          std::make_unique<base::BytesReader>(kImage)));
  }

  testing::FacadeHostFixture f_;
  // Declared after f_ because it keeps a reference into the fixture's facade, which must be built
  // first and destroyed last.
  CoreWidgetDelegate delegate_{f_.facade()};
};

TEST_F(WidgetDelegateTest, RandomMediaArePhotosLabelledWithTheirCaptureDate) {
  const int64_t dated = f_.Medium("a", 0, base::Time::FromCivil(2024, 3, 5, 10, 0, 0, 0, 0));
  const int64_t undated = f_.Medium("b", 0);
  f_.Medium("c", 1);  // a video
  Cache(dated);

  EXPECT_THAT(*delegate_.LoadRandomMedia(base::Context(), " ", 0), IsEmpty());
  const auto media = delegate_.LoadRandomMedia(base::Context(), " \n", 3);
  ASSERT_TRUE(media) << media.error().Message();
  // The order of the random result is not fixed, so entries are looked up by id. Three were asked
  // for and two are expected, because the video is left out.
  std::map<int64_t, screens::WidgetMediaData> by_id;
  for (const auto& m : *media) by_id[m.id] = m;
  ASSERT_EQ(by_id.size(), 2u);
  EXPECT_EQ(by_id[dated].label, "March 5, 2024");
  EXPECT_EQ(by_id[dated].image_url, delegate_.GetMediaURL(dated));
  EXPECT_FALSE(by_id[dated].image_url.empty());
  EXPECT_EQ(by_id[undated].label, "");
  EXPECT_EQ(by_id[undated].image_url, "");
  EXPECT_EQ(delegate_.GetMediaURL(undated), "");
}

TEST_F(WidgetDelegateTest, LoggedInNeedsTheStoredAccount) {
  EXPECT_TRUE(delegate_.IsLoggedIn());
  ASSERT_TRUE(f_.facade().Logout());
  EXPECT_FALSE(delegate_.IsLoggedIn());
}

}  // namespace
}  // namespace brendolax::host
