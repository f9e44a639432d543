/*
 * Maps one fully filled video and compares the whole item, then varies account, locale and
 * metadata around that row. A bare photo shows the empty defaults, and a video with undecodable
 * metadata shows the failure.
 */
#include "core/app/media_item.h"

#include <gtest/gtest.h>

namespace brendolax::app {
namespace {

TEST(MapMediumTest, ARowBecomesTheItemShellsShow) {
  auto translations = i18n::NewTranslations();
  api::MediaMetaData meta;
  // 62 minutes are 3720 seconds, which leaves 5.4: the label drops the fraction and does not carry
  // into hours, giving "62:05".
  meta.video_meta_data = api::VideoMetaData{.duration_in_seconds = 3725.4f};
  db::Medium video;
  video.id = 9;
  video.type = 1;
  // Half a second at an offset of 3600 seconds comes out as ".5+01:00", without trailing zeros.
  video.ts = base::Time::FromCivil(2024, 3, 5, 10, 30, 0, 500'000'000, 3600);
  video.meta_data = db::EncodeMetaData(meta).value();
  video.sort_order = 77;
  video.state = -5;
  video.error_count = 2;
  video.error_message = "no space";
  video.file_name = "clip.mp4";
  video.liked = 1;
  video.local_size = 1234;
  video.local_reference = "/videos/clip.mp4";
  video.owner_id = 42;

  const MediaItem item = MapMedium(*translations, "/c/150sq/000009.webp", 42, video).value();
  EXPECT_EQ(item, (MediaItem{.id = 9,
                             .type = 1,
                             .grid_group = "March 2024",
                             .timestamp = "2024-03-05T10:30:00.5+01:00",
                             .url = "/c/150sq/000009.webp",
                             .order = 77,
                             .state = -5,
                             .duration = "62:05",
                             .error_message = "no space",
                             .error_count = 2,
                             .name = "clip.mp4",
                             .liked = true,
                             .hidden = false,
                             .size = 1234,
                             .local_reference = "/videos/clip.mp4",
                             .owned_by_me = true}));

  // Another owner's medium, or any owner's when no account is known, is not the user's.
  EXPECT_FALSE(MapMedium(*translations, "", 7, video)->owned_by_me);
  EXPECT_FALSE(MapMedium(*translations, "", 0, video)->owned_by_me);
  // The locale changes on the shared translations object, so it holds for the calls below as well.
  translations->SetLocale("de_AT");
  EXPECT_EQ(MapMedium(*translations, "", 0, video)->grid_group, "März 2024");

  // Without capture time, owner or metadata; a photo's metadata is never read.
  db::Medium photo;
  photo.id = 3;
  // The same byte makes the video below fail; here it does no harm because the type is still 0.
  photo.meta_data = db::Bytes{0xff};
  const MediaItem plain = MapMedium(*translations, "", 0, photo).value();
  EXPECT_EQ(plain.grid_group, "");
  EXPECT_EQ(plain.timestamp, "");
  EXPECT_EQ(plain.duration, "");
  // With no owner set, even account 0 owns it.
  EXPECT_TRUE(plain.owned_by_me);

  db::Medium broken = video;
  // The copy keeps id 9, which the message must name; the text after it comes from the decoder, so
  // the prefix alone is compared.
  broken.meta_data = db::Bytes{0xff};
  auto failed = MapMedium(*translations, "", 0, broken);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("failed to get video metadata id: 9: "));
}

}  // namespace
}  // namespace brendolax::app
