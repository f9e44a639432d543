// One 12-megapixel photo through face detection and embedding with the tiny test models,
// stage by stage: decoding, letterboxing, the model runs, the eye-aligned crops and the
// sharpness measure. The model runs go through the real runtime when it loads here.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <memory>

#include "core/base/testing/log_capture.h"
#include "core/ml/onnx_runner.h"
#include "core/ml/testing/model_platform.h"
#include "core/ml/testing/tiny_models.h"
#include "core/search/face/face_embedder.h"
#include "core/search/face/laplace_variance.h"
#include "core/search/face/rotated_crop.h"
#include "core/search/face/testing/test_images.h"
#include "core/search/face/yolov5_face_recognizer.h"
#include "core/utils/image/face_crop.h"
#include "core/utils/image/model_input.h"

namespace brendolax::face {
namespace {

// Times the stages of the face pipeline one by one over a single synthetic photo. The photo, its
// JPEG bytes, the model host and the faces are each made on first use, kept in function-local
// statics and shared by the benchmarks. Crops and sharpness take their faces from a fake runner
// that returns kRows, so they work without the runtime. The three benchmarks that run a model go
// through TinyModelHost and skip themselves when it gives null.
constexpr int kWidth = 4000, kHeight = 3000;

// Three faces of about 400 pixels, their eyes tilted a little, in model pixels.
const platform::FloatRows kRows = {
    {100, 100, 64, 76, 0.95f, 86, 90, 114, 94, 100, 104, 90, 118, 110, 120, 0},
    {320, 200, 64, 76, 0.95f, 306, 190, 334, 186, 320, 204, 310, 218, 330, 216, 0},
    {500, 300, 64, 76, 0.95f, 486, 290, 514, 290, 500, 304, 490, 318, 510, 318, 0},
};

// Encodes the checkerboard once; later calls only copy the finished bytes.
std::vector<uint8_t> PhotoJpeg() {
  static const std::vector<uint8_t> jpeg = [] {
    void* buffer = nullptr;
    size_t size = 0;
    // libvips allocates the buffer and leaves it to the caller, hence the copy into a vector and
    // the g_free after it.
    testing::Checkerboard(kWidth, kHeight, 7).write_to_buffer(".jpg", &buffer, &size);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    return bytes;
  }();
  return jpeg;
}

// Holds the photo as decoded pixels, so the stages that use it don't pay for JPEG decoding again.
// libvips decodes lazily and reads from the caller's buffer without copying it; copy_memory
// therefore has to run before the local jpeg vector goes away.
const vips::VImage& Photo() {
  static const vips::VImage photo = [] {
    const std::vector<uint8_t> jpeg = PhotoJpeg();
    return vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), "").copy_memory();
  }();
  return photo;
}

// The models and a host running them, made once.
struct Models {
  ml::testing::TinyModels files;
  std::unique_ptr<ml::QuorvelOnnxRunner> runner;
  std::unique_ptr<ml::testing::ModelPlatform> host;
};

// Returns null when the models can't be made or run here, and that answer is kept for the whole
// process as well. The Models object is never deleted, so the pointer stays valid for every
// benchmark.
Models* TinyModelHost() {
  static Models* models = []() -> Models* {
    if (!ml::testing::TinyModels::WhyUnavailable().empty()) return nullptr;
    auto* m = new Models;
    std::string rows = "[";
    for (const auto& row : kRows) {
      // The text holds just the opening bracket before the first row, so its size is 1 and no
      // comma is written; each later row gets one.
      rows += rows.size() > 1 ? ",[" : "[";
      for (size_t i = 0; i < row.size(); ++i) rows += (i ? "," : "") + std::to_string(row[i]);
      rows += "]";
    }
    // The bracket that closes the list of rows is added here, together with the brace that ends
    // the JSON object.
    m->files.Make("constant", "yolov5sprepost.onnx",
                  R"({"shape": [640, 640, 3], "rows": )" + rows + "]}");
    m->files.Make("embed", "mobilefacenet_pre.onnx", R"({"length": 128})");
    m->runner = std::make_unique<ml::QuorvelOnnxRunner>(ml::ModelLocator({}, m->files.folder()));
    // The host is built on the runner that m owns, so the runner has to be made first.
    m->host = std::make_unique<ml::testing::ModelPlatform>(*m->runner, m->files.folder());
    return m;
  }();
  return models;
}

const base::LogCapture& Quiet() {
  static const base::LogCapture quiet(base::kLevelError);
  return quiet;
}

// Lets the real recognizer turn kRows into faces of the photo, with only the model run faked. The
// rows are in model pixels: 4,000 photo pixels shrink to 640, a scale of 0.16, so a box 64 wide
// covers 64 / 0.16 = 400 pixels of the photo.
std::vector<RawFaceDetection> Faces() {
  static const std::vector<RawFaceDetection> faces = [] {
    ml::testing::FakeOnnxRunner rows(
        [](auto&&...) -> base::Result<platform::FloatRows> { return kRows; });
    ml::testing::ModelPlatform host(rows, "/nonexistent");
    return Yolov5FaceRecognizer(host, Quiet().logger(), false).RecognizeFace({}, Photo()).value();
  }();
  return faces;
}

void BM_Decode(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = PhotoJpeg();
  for (auto _ : state) {
    // Opening the buffer reads little more than the header; copy_memory is what makes libvips
    // decode all the pixels within the timed loop.
    benchmark::DoNotOptimize(
        vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), "").copy_memory());
  }
}

// At a scale of 0.16 the photo becomes 640 x 480, which leaves 160 rows of the square to padding.
// Turning the result into bytes forces the lazy resize to be carried out.
void BM_Letterbox(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(utils::ImgToRGBBytes(utils::ResizeForML(Photo(), 640).value()));
  }
}

void BM_DetectorRun(benchmark::State& state) {
  Models* m = TinyModelHost();
  if (!m) return state.SkipWithError("ONNX Runtime or python3-onnx missing");
  // One byte per channel, 640 * 640 * 3 = 1,228,800 in all, which has to agree with the shape
  // below.
  const std::vector<uint8_t> input(640 * 640 * 3, 1);
  const std::vector<int64_t> shape = {640, 640, 3};
  for (auto _ : state) benchmark::DoNotOptimize(m->runner->RunOnnx("yolov5s", input, shape));
}

// Starts from the decoded photo, so compared with BM_DetectorRun the time also holds the
// recognizer's work before and after the model run.
void BM_RecognizeFace(benchmark::State& state) {
  Models* m = TinyModelHost();
  if (!m) return state.SkipWithError("ONNX Runtime or python3-onnx missing");
  const Yolov5FaceRecognizer detector(*m->host, Quiet().logger(), false);
  for (auto _ : state) benchmark::DoNotOptimize(detector.RecognizeFace({}, Photo()));
}

void BM_RotatedCrops(benchmark::State& state) {
  const std::vector<RawFaceDetection> faces = Faces();
  for (auto _ : state) {
    const std::vector<vips::VImage> crops = CropRotatedFacesFromImage(Photo(), faces).value();
    // The crops are lazy images too; without copy_memory their pixels might never be computed and
    // the loop would time little but the set-up.
    for (const vips::VImage& crop : crops) benchmark::DoNotOptimize(crop.copy_memory());
  }
}

void BM_BlurScore(benchmark::State& state) {
  const std::vector<RawFaceDetection> faces = Faces();
  // Wraps the first face's rectangle in a span of one, so Faces must have found at least one face.
  // The crop is requested once, ahead of the loop, and its size is reported because the cost of
  // the measure depends on it.
  const auto crop = utils::CropFacesFromImage(Photo(), std::span(&faces[0].rectangle, 1)).value();
  state.counters["crop_pixels"] = crop[0].width() * crop[0].height();
  for (auto _ : state) benchmark::DoNotOptimize(LaplaceVariance(crop[0]));
}

void BM_GenerateEmbeddings(benchmark::State& state) {
  Models* m = TinyModelHost();
  if (!m) return state.SkipWithError("ONNX Runtime or python3-onnx missing");
  const std::vector<RawFaceDetection> faces = Faces();
  const FaceEmbedder embedder(*m->host, Quiet().logger(), false);
  // The embedder gets the whole photo and the faces rather than finished crops, so preparing its
  // model input counts towards the time.
  for (auto _ : state) benchmark::DoNotOptimize(embedder.GenerateEmbeddings({}, Photo(), faces, 1));
}

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Letterbox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectorRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognizeFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotatedCrops)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateEmbeddings)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::face
