/*
 * Cuts each face out in two passes. A square as wide as the box's diagonal is cut first, so there
 * are pixels around the box to turn; it is then rotated by the angle of the eye line, and a
 * tighter square is cut from the turned canvas. Boxes and landmarks are fractions of the photo's
 * longer side, so both axes are scaled by that one length. A libvips exception in one face turns
 * the whole call into an error.
 */
#include "core/search/face/rotated_crop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/format.h"
#include "core/utils/image/truncate.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::face {

namespace {

using utils::TruncateToInt;
using vips::VImage;

// Right and bottom are exclusive, so equal edges mean an empty rectangle.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The square of half-side `half` about (cx, cy) in whole pixels, clamped to w × h,
// normalised so that left ≤ right and top ≤ bottom, and kept inside the image.
PixelRect SquareAbout(double cx, double cy, double half, int w, int h) {
  PixelRect r{std::max(TruncateToInt(cx - half), 0), std::max(TruncateToInt(cy - half), 0),
              std::min(TruncateToInt(cx + half), w), std::min(TruncateToInt(cy + half), h)};
  // A square beyond an edge comes out reversed. With w = 200 and a span of 380 to 480, left is 380
  // and right is 200; swapping and clamping make both 200, which the caller sees as zero width.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  r.left = std::clamp(r.left, 0, w), r.right = std::clamp(r.right, 0, w);
  r.top = std::clamp(r.top, 0, h), r.bottom = std::clamp(r.bottom, 0, h);
  return r;
}

VImage Cut(const VImage& image, const PixelRect& r) {
  // The rectangle must be non-empty and inside the image, or libvips throws; CropOne tests for
  // emptiness before each call.
  return image.extract_area(r.left, r.top, r.width(), r.height());
}

// The image as 8-bit sRGB with an opaque alpha band, so that turning it leaves the
// uncovered corners transparent.
VImage WithAlpha(const VImage& image) {
  VImage rgb = image;
  if (rgb.interpretation() != VIPS_INTERPRETATION_sRGB) {
    rgb = rgb.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (rgb.format() != VIPS_FORMAT_UCHAR) rgb = rgb.cast(VIPS_FORMAT_UCHAR);
  if (!rgb.has_alpha()) rgb = rgb.bandjoin_const({255});
  return rgb;
}

VImage CropOne(const VImage& image, const RawFaceDetection& face, double side) {
  const int w = image.width(), h = image.height();
  const FacialLandmarks& l = face.landmarks;
  // Rows grow downwards, so the angle is positive when eye_right is lower than eye_left.
  const double theta =
      std::atan2((l.eye_right.y - l.eye_left.y) * side, (l.eye_right.x - l.eye_left.x) * side);
  const double degrees = theta * 180 / std::numbers::pi;

  const double x0 = face.rectangle.min.x * side, y0 = face.rectangle.min.y * side;
  const double x1 = face.rectangle.max.x * side, y1 = face.rectangle.max.y * side;
  const double bw = x1 - x0, bh = y1 - y0;
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double diagonal = std::sqrt(bw * bw + bh * bh);

  const PixelRect first = SquareAbout(cx, cy, diagonal / 2, w, h);
  if (first.width() == 0 || first.height() == 0) return VImage();
  // The offset of the face centre from the middle of the first crop, which is far from zero when
  // clamping cut one side. A box from x = -20 to 40 with diagonal 100 gives a crop from 0 to 60,
  // so dx = 10 - 30 = -20.
  const double dx = (cx - first.left) - first.width() / 2.0;
  const double dy = (cy - first.top) - first.height() / 2.0;

  // libvips turns clockwise on screen for a positive angle.
  VImage turned = WithAlpha(Cut(image, first));
  // Level eyes skip the rotation, so the pixels are not resampled.
  if (degrees != 0) {
    turned = turned.rotate(-degrees,
                           VImage::option()->set("background", std::vector<double>{0, 0, 0, 0}));
  }
  const double ncx = turned.width() / 2.0 + dx * std::cos(theta) - dy * std::sin(theta);
  const double ncy = turned.height() / 2.0 + dx * std::sin(theta) + dy * std::cos(theta);
  // For a level 60 × 80 box in the middle of a 100-pixel first crop, the half-side is 33.3 and the
  // edges 16.7 and 83.3 truncate to 16 and 83, a side of 67.
  const PixelRect second =
      SquareAbout(ncx, ncy, std::max(bw, bh) / 2.4, turned.width(), turned.height());
  if (second.width() == 0 || second.height() == 0) return VImage();
  return Cut(turned, second);
}

}  // namespace

base::Result<std::vector<VImage>> CropRotatedFacesFromImage(
    const VImage& image, std::span<const RawFaceDetection> faces) {
  // A null image has no size to ask for, so it is treated as 0 × 0 and refused with the same
  // message.
  const int w = image.is_null() ? 0 : image.width();
  const int h = image.is_null() ? 0 : image.height();
  if (w < 1 || h < 1) return base::Errorf("invalid image size: width %d, height %d", w, h);
  BX_TRY(utils::InitVips());
  const double side = std::max(w, h);
  std::vector<VImage> crops;
  crops.reserve(faces.size());
  try {
    // A null crop is stored as well, so crops[i] stays matched to faces[i].
    for (const RawFaceDetection& face : faces) crops.push_back(CropOne(image, face, side));
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to crop the face", e);
  }
  return crops;
}

}  // namespace brendolax::face
