/*
 * Builds face vectors with known geometry for clustering. OnAxis places points whose distances can
 * be worked out by hand, while PeopleLibrary scatters normalised vectors around random unit
 * centres, all drawn from one seeded generator.
 */
#include "core/search/face/testing/face_points.h"

#include <cmath>
#include <random>

namespace brendolax::face::testing {

namespace {

// The vector must not be all zeros, since its length is the divisor.
void Normalise(std::vector<float>& v) {
  double sum = 0;
  for (const float x : v) sum += double{x} * x;
  const double length = std::sqrt(sum);
  for (float& x : v) x = static_cast<float>(x / length);
}

}  // namespace

// Two faces on one axis with values 3 and 5 are 2 apart, a squared distance of 4.
FaceDetection OnAxis(int64_t id, int axis, float value) {
  FaceDetection f;
  f.id = id;
  f.model = kYoloV5Model;
  f.embedding.assign(kEmbeddingLength, 0.0f);
  f.embedding[static_cast<size_t>(axis)] = value;
  return f;
}

std::vector<FaceDetection> PeopleLibrary(int people, int faces_each, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<FaceDetection> faces;
  faces.reserve(static_cast<size_t>(people) * faces_each);
  std::vector<std::vector<float>> centres(static_cast<size_t>(people));
  for (auto& c : centres) {
    c.resize(kEmbeddingLength);
    // The centres are drawn before any scatter, so changing the order of draws changes the library
    // a seed gives.
    for (float& x : c) x = normal(random);
    Normalise(c);
  }
  // Faces interleaved by person, as photos of a library come.
  for (int k = 0; k < faces_each; ++k) {
    for (const auto& c : centres) {
      FaceDetection f;
      // With two people, the first has ids 1, 3, 5 and so on. Each face also gets a medium of its
      // own.
      f.id = static_cast<int64_t>(faces.size()) + 1;
      f.media_id = f.id;
      f.model = kYoloV5Model;
      f.embedding = c;
      for (float& x : f.embedding) x += 0.035f * normal(random);
      Normalise(f.embedding);
      faces.push_back(std::move(f));
    }
  }
  return faces;
}

}  // namespace brendolax::face::testing
