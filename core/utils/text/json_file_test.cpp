// Reading a record from a JSON file.
#include "core/utils/text/json_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace brendolax::utils {
namespace {

struct Sidecar {
  std::string title;
  int64_t taken = 0;
};
// nlohmann finds this by argument-dependent lookup, so it must stay in the namespace of Sidecar.
// value() gives the default for an absent key but throws when the key holds a value of another
// kind.
void from_json(const nlohmann::json& j, Sidecar& s) {
  s.title = j.value("title", "");
  s.taken = j.value("taken", int64_t{0});
}

class JsonFileTest : public testing::Test {
 protected:
  std::string Write(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // a test opens the path.
    std::ofstream(path_) << text;
    return path_.string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // The process id in the name keeps test processes running at the same time off each other's
  // file.
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("json_file_test_" + std::to_string(getpid()));
};

TEST_F(JsonFileTest, DecodesTheFirstValue) {
  Sidecar s;
  ASSERT_TRUE(ParseJsonFromFile(Write(R"({"title": "Beach", "taken": 17} {"ignored": 1})"), s));
  EXPECT_EQ(s.title, "Beach");
  EXPECT_EQ(s.taken, 17);
}

TEST_F(JsonFileTest, ReportsOpenAndDecodeErrors) {
  Sidecar s;
  const auto missing = ParseJsonFromFile("/nonexistent/x.json", s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "open /nonexistent/x.json: no such file or directory");
  // The cut-off text fails in the parser, while the number as title parses and fails only in
  // from_json; both exceptions come back as errors.
  EXPECT_FALSE(ParseJsonFromFile(Write("{\"title\": "), s));
  EXPECT_FALSE(ParseJsonFromFile(Write("{\"title\": 5}"), s));
}

}  // namespace
}  // namespace brendolax::utils
