// Float blobs, JSON files, list and vector helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/utils/collections.h"
#include "core/utils/float_blob.h"
#include "core/utils/json_file.h"
#include "core/utils/vectors.h"

namespace brendolax::utils {
namespace {

TEST(DeserializeFloat32Test, ReadsLittleEndianFloatsAndIgnoresARemainder) {
  EXPECT_TRUE(DeserializeFloat32({}).empty());
  // 1.0f is 00 00 80 3F, -2.5f is 00 00 20 C0.
  const uint8_t six[] = {0x00, 0x00, 0x80, 0x3F, 0xAA, 0xBB};
  // Six bytes hold one whole float; AA BB are too few for a second one and are dropped.
  EXPECT_EQ(DeserializeFloat32(six), std::vector<float>{1.0f});
  const uint8_t two[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0};
  EXPECT_EQ(DeserializeFloat32(two), (std::vector<float>{1.0f, -2.5f}));
}

struct Sidecar {
  std::string title;
  int64_t taken = 0;
};
// nlohmann::json finds this overload by argument-dependent lookup, so it must keep its name and
// stay in Sidecar's namespace. A missing key takes the default, but a key of the wrong type makes
// value() throw.
void from_json(const nlohmann::json& j, Sidecar& s) {
  s.title = j.value("title", "");
  s.taken = j.value("taken", int64_t{0});
}

// The process id in the file name keeps test processes running at the same time from overwriting
// each other's file.
class JsonFileTest : public testing::Test {
 protected:
  std::string Write(const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out. Opening truncates, so a test may call Write repeatedly.
    std::ofstream(path_) << text;
    return path_.string();
  }
  // Removing a file that was never written only returns false.
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("json_file_test_" + std::to_string(getpid()));
};

TEST_F(JsonFileTest, DecodesTheFirstValue) {
  Sidecar s;
  // A second JSON value follows the first; it must be neither decoded nor reported as an error.
  ASSERT_TRUE(ParseJsonFromFile(Write(R"({"title": "Beach", "taken": 17} {"ignored": 1})"), s));
  EXPECT_EQ(s.title, "Beach");
  EXPECT_EQ(s.taken, 17);
}

TEST_F(JsonFileTest, ReportsOpenAndDecodeErrors) {
  Sidecar s;
  const auto missing = ParseJsonFromFile("/nonexistent/x.json", s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "open /nonexistent/x.json: no such file or directory");
  EXPECT_FALSE(ParseJsonFromFile(Write("{\"title\": "), s));
  // This text is valid JSON, so the failure arises in from_json, where a number is read as a
  // string. That exception has to arrive as a failed result, like the syntax error above.
  EXPECT_FALSE(ParseJsonFromFile(Write("{\"title\": 5}"), s));
}

TEST(CollectionsTest, MapsListsAndMaps) {
  const std::vector<int> list{1, 2, 3};
  EXPECT_EQ(Map(list, [](int v) { return v * 2; }), (std::vector<int>{2, 4, 6}));

  // 1 is odd, so the mapping ends at the first element and no partial list is returned.
  const auto halves = MapError(list, [](int v) -> base::Result<int> {
    if (v % 2) return base::Error("odd " + std::to_string(v));
    return v / 2;
  });
  ASSERT_FALSE(halves);
  EXPECT_EQ(halves.error().Message(), "odd 1");
  EXPECT_EQ(
      MapError(std::vector<int>{2, 4}, [](int v) -> base::Result<int> { return v / 2; }).value(),
      (std::vector<int>{1, 2}));

  const std::map<std::string, int> m{{"a", 1}, {"b", 2}};
  EXPECT_EQ(MapMap(m, [](int v) { return std::to_string(v); }),
            (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(MapToSlice(m), (std::vector<int>{1, 2}));
}

TEST(CollectionsTest, WindowsAndLast) {
  const std::vector<int> list{0, 1, 2, 3, 4};
  // The copy into a vector gives EXPECT_EQ something comparable, as spans have no operator==.
  const auto window = [&](size_t start, size_t size) {
    const auto w = SliceWindow(list, start, size);
    return std::vector<int>(w.begin(), w.end());
  };
  EXPECT_EQ(window(1, 2), (std::vector<int>{1, 2}));
  EXPECT_EQ(window(3, 1000), (std::vector<int>{3, 4}));
  EXPECT_TRUE(window(5, 2).empty());
  EXPECT_TRUE(window(9, 2).empty());

  EXPECT_EQ(Last(std::vector<std::string>{}), nullptr);
  const std::vector<std::string> texts{"a", "b"};
  // Comparing addresses proves that Last points into the list instead of at a copy.
  EXPECT_EQ(Last(texts), &texts[1]);
}

TEST(CollectionsTest, ClosesEveryReader) {
  struct Reader {
    int* closed;
    base::Result<> Close() {
      ++*closed;
      return base::Ok();
    }
  };
  int closed = 0;
  std::map<int, Reader> readers{{1, {&closed}}, {2, {&closed}}};
  CloseAllMap(readers);
  std::map<int, std::unique_ptr<Reader>> owned;
  owned[1] = std::make_unique<Reader>(Reader{&closed});
  owned[2] = nullptr;
  CloseAllMap(owned);
  EXPECT_EQ(closed, 3);
}

TEST(VectorsTest, Arithmetic) {
  EXPECT_EQ(ZeroVector(3), (std::vector<float>{0, 0, 0}));
  std::vector<float> v{3, 4};
  // The length of (3, 4) is 5, so the parts become 3/5 and 4/5, in place.
  NormalizeVector(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[1], 0.8f);
  const std::vector<float> a{1, 2}, b{4, 6, 100};
  // (1-4)² + (2-6)² = 9 + 16 = 25. The 100 has no partner in a and does not count.
  EXPECT_DOUBLE_EQ(SquaredEuclideanDistance(a, b), 25.0);
  EXPECT_EQ(IntPow(32, 2), 1024);
  EXPECT_EQ(IntPow(7, 1), 7);
}

}  // namespace
}  // namespace brendolax::utils
