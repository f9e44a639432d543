// Cost of reading the metadata records of a whole library, as the local store and the
// sync engine do: 100,000 stored records decoded one after the other. Most media are
// photos with camera, position, exposure and hashes; every tenth holds a face with its
// 128-component vector, every twentieth is a video.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/protobuf/wire.h"
#include "sync/metadata.pb.h"

namespace {

constexpr int kRecords = 100'000;

::protobuf::MediaMetaData Record(int i) {
  ::protobuf::MediaMetaData meta;
  const bool video = i % 20 == 0;
  meta.set_type(video ? ::protobuf::MEDIA_TYPE_VIDEO : ::protobuf::MEDIA_TYPE_PHOTO);
  meta.set_filename("IMG_" + std::to_string(20'000 + i) + (video ? ".MOV" : ".HEIC"));
  meta.set_sizeinbytes(2'000'000 + i * 37);
  meta.set_width(4032);
  meta.set_height(3024);
  meta.mutable_timeinfo()->set_secondssinceepochutc(3'900'000'000ULL + i * 600ULL);
  meta.mutable_timeinfo()->set_secondsutcoffset(3600);
  meta.mutable_deviceinfo()->set_maker("Apple");
  meta.mutable_deviceinfo()->set_model("iPhone 13 Pro");
  meta.mutable_gps()->set_lat(48.2082f + i * 1e-5f);
  meta.mutable_gps()->set_long_(16.3738f - i * 1e-5f);
  if (video) {
    meta.mutable_videodetails()->set_druationinseconds(12.5f);
    meta.mutable_videodetails()->set_fps(30);
    meta.mutable_videodetails()->set_bitrate(8'000'000);
  } else {
    auto* photo = meta.mutable_photodetails();
    photo->set_isospeed(64);
    photo->set_exposuretime(1.0f / 120);
    photo->set_focallength(5.7f);
    photo->set_aperture(1.5f);
  }
  meta.set_xxh3hash(0x9E3779B97F4A7C15ULL * (i + 1));
  meta.set_sha1hash(std::string(20, static_cast<char>(i)));
  meta.add_searchlabels()->set_remoteid(1'000 + i % 50);
  meta.add_searchlabels()->set_remoteid(2'000 + i % 7);
  if (i % 10 == 0) {
    auto* face = meta.add_faceembeddings();
    for (int k = 0; k < 128; ++k) face->add_embedding(0.088f);
    face->set_model(1);
    face->set_topleftx(0.4f);
    face->set_toplefty(0.3f);
    face->set_width(0.1f);
    face->set_height(0.12f);
    face->set_clusterid(77);
    face->set_syncid(500'000 + i);
  }
  return meta;
}

std::vector<std::string> StoredRecords() {
  std::vector<std::string> records;
  records.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) records.push_back(Record(i).SerializeAsString());
  return records;
}

void BM_DecodeMetadataRecords(benchmark::State& state) {
  const std::vector<std::string> records = StoredRecords();
  for (auto _ : state) {
    for (const std::string& bytes : records) {
      auto meta = brendolax::protobuf::Decode<::protobuf::MediaMetaData>(bytes);
      benchmark::DoNotOptimize(meta);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DecodeMetadataRecords)->Unit(benchmark::kMillisecond);

// The same decoding into one reused message, which keeps its sub-messages' memory.
void BM_DecodeMetadataRecordsReusingOneMessage(benchmark::State& state) {
  const std::vector<std::string> records = StoredRecords();
  ::protobuf::MediaMetaData meta;
  for (auto _ : state) {
    for (const std::string& bytes : records) {
      benchmark::DoNotOptimize(brendolax::protobuf::Decode(bytes, meta));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DecodeMetadataRecordsReusingOneMessage)->Unit(benchmark::kMillisecond);

// The runtime's own parse into a fresh message: the peer of the first benchmark.
void BM_RuntimeParseMetadataRecords(benchmark::State& state) {
  const std::vector<std::string> records = StoredRecords();
  for (auto _ : state) {
    for (const std::string& bytes : records) {
      ::protobuf::MediaMetaData meta;
      benchmark::DoNotOptimize(meta.ParseFromString(bytes));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RuntimeParseMetadataRecords)->Unit(benchmark::kMillisecond);

}  // namespace
