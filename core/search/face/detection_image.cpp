/*
 * Draws detected faces onto a photo and saves the picture, leaving the detections themselves
 * unchanged. DrawFaceDetections decodes the photo to RGBA and hands it to DrawDetections, which
 * changes the pixels in place, then encodes and writes the result; the first step that fails ends
 * the call with its error. Coordinates arrive as fractions of the photo's longer side, so both
 * axes are scaled by that one length before anything is drawn.
 */
#include "core/search/face/detection_image.h"

#include <algorithm>
#include <cmath>

#include "core/base/format.h"
#include "core/ml/file_bytes.h"
#include "core/search/face/image_files.h"
#include "core/search/face/private_files.h"
#include "core/utils/image/truncate.h"

namespace brendolax::face {

namespace {

using utils::TruncateToInt;

constexpr int kDotRadius = 3;
constexpr int kTextOffset = 15;

struct Pixel {
  int x = 0, y = 0;
};

// Both axes take the same `side`, the longer one: on a 1000×500 photo the point (0.4375, 0.171875)
// becomes pixel (437, 171). Scaling y by the height instead would halve it there.
Pixel ToPixel(const RelativePoint& p, double side) {
  return {TruncateToInt(p.x * side), TruncateToInt(p.y * side)};
}

}  // namespace

std::string MeasuresText(const RawFaceDetection& f, int w, int h) {
  // A box of zero height has an infinite ratio, shown as "+Inf".
  const double ratio = static_cast<double>(w) / h;
  const std::string ratio_text =
      std::isfinite(ratio) ? base::Sprintf("%.2f", ratio) : base::Sprintf("%v", ratio);
  return base::Sprintf("conf: %.3f r: %s %dx%d \nvar: %d bright: %.2f dark: %.2f", f.confidence,
                       ratio_text, w, h, f.laplacian_var, f.count_bright, f.count_dark);
}

void DrawDetections(RgbaImage& img, std::span<const RawFaceDetection> faces) {
  const double side = std::max(img.width, img.height);
  for (const RawFaceDetection& f : faces) {
    const auto [x0, y0] = ToPixel(f.rectangle.min, side);
    const auto [x1, y1] = ToPixel(f.rectangle.max, side);
    const Rgba& box = f.low_quality ? kRed : kGreen;
    DrawLine(img, x0, y0, x1, y0, box);
    DrawLine(img, x1, y0, x1, y1, box);
    DrawLine(img, x0, y1, x1, y1, box);
    DrawLine(img, x0, y0, x0, y1, box);

    const FacialLandmarks& l = f.landmarks;
    const std::pair<const RelativePoint*, const Rgba*> dots[] = {
        {&l.eye_right, &kBlue},     {&l.eye_left, &kBlue}, {&l.mouth_left, &kYellow},
        {&l.mouth_right, &kYellow}, {&l.nose, &kMagenta},
    };
    for (const auto& [point, colour] : dots) {
      const Pixel p = ToPixel(*point, side);
      DrawPoint(img, p.x, p.y, kDotRadius, *colour);
    }

    // The size comes from the truncated corners, so it can differ from the detector's by a
    // fraction of a pixel: y from 171.875 to 328.125 gives 328 - 171 = 157, not 156.25.
    const int w = x1 - x0, h = y1 - y0;
    DrawText(img, x0, y1 + kTextOffset, MeasuresText(f, w, h), kWhite);
    // Outside debug mode a rejected face carries no reason, so the fallback leaves the bare word
    // "rej".
    if (f.low_quality) {
      DrawText(img, x0, y0 + kTextOffset, base::Sprintf("rej %s", f.rejection_reason.value_or("")),
               kWhite);
    }
  }
}

base::Result<> DrawFaceDetections(std::span<const RawFaceDetection> faces,
                                  const std::string& image_path, const std::string& output_folder) {
  auto bytes = ml::ReadFileBytes(image_path);
  if (!bytes) return base::Errorf("failed to open image file: %w", bytes.error());
  auto decoded = DecodeImage(*bytes);
  if (!decoded) return base::Errorf("failed to decode image: %w", decoded.error());
  auto img = ToRgba(*decoded);
  if (!img) return base::Errorf("failed to decode image: %w", img.error());
  DrawDetections(*img, faces);

  // Nothing is created on disk until the photo has been decoded and drawn, so an unreadable photo
  // leaves no folder or file behind.
  if (auto made = MakePrivateFolder(output_folder); !made) {
    return base::Errorf("failed to create face cache directory: %w", made.error());
  }
  auto file = CreatePrivateFile(output_folder + "/" + BaseName(image_path));
  if (!file) return base::Errorf("failed to create output file: %w", file.error());
  auto webp = EncodeWebP(*img, kDetectionImageQuality);
  if (!webp) return base::Errorf("failed to encode output image: %w", webp.error());
  if (auto written = WriteAll(*file, *webp); !written) {
    return base::Errorf("failed to encode output image: %w", written.error());
  }
  return base::Ok();
}

}  // namespace brendolax::face
