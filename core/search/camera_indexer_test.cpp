/*
 * Checks the labels for full, partial and absent device data, and the error for metadata that
 * cannot be decoded.
 */
#include "core/search/camera_indexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brendolax::search {
namespace {

// Goes through the real encoder, so the indexer has to decode the record as it would a stored one.
db::Medium WithDevice(std::optional<api::DeviceInfo> device) {
  api::MediaMetaData record;
  record.device = std::move(device);
  return db::Medium{.meta_data = db::EncodeMetaData(record).value()};
}

TEST(CameraIndexerTest, MakerThenModelWhenNotEmpty) {
  // The 10 repeats kCameraOrder, which is local to the indexer's source file; a change there must
  // be made here too.
  const SearchLabel canon{kLabelTypeCamera, "Canon", 0, 10, false};
  const SearchLabel eos{kLabelTypeCamera, "EOS R5", 0, 10, false};
  const struct {
    const char* name;
    db::Medium medium;
    std::vector<SearchLabel> want;
  } cases[] = {
      {"maker and model", WithDevice(api::DeviceInfo{"Canon", "EOS R5"}), {canon, eos}},
      {"model only", WithDevice(api::DeviceInfo{"", "EOS R5"}), {eos}},
      {"no device", WithDevice(std::nullopt), {}},
      {"no metadata", db::Medium{}, {}},
  };
  CameraIndexer indexer;
  i18n::Translations translations;
  for (const auto& c : cases) {
    EXPECT_EQ(indexer.IndexMediaItem(base::Context(), c.medium, translations).value(), c.want)
        << c.name;
  }
  // Bytes that are present but do not decode must fail, unlike the empty Medium above, which
  // succeeds without labels.
  auto broken = indexer.IndexMediaItem(
      base::Context(), db::Medium{.meta_data = db::Bytes{0xFF, 0xFF, 0xFF}}, translations);
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().Message(), ::testing::StartsWith("could not get metadata: "));
}

}  // namespace
}  // namespace brendolax::search
