// Test tables of wire bytes: each case pairs a message's one-line text form with its
// exact bytes, written as spaced hex ("70 00").
//
// A case decodes its bytes, expects the decoded message's text form to be the case's
// text, and (unless it is read-only, for inputs a writer never produces such as
// unpacked lists) expects the decoded message to encode to the same bytes again. When
// the text parses as the message (it does not once it shows unknown fields), the
// message built from the text must encode to the bytes too.
#pragma once

#include <fmt/format.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/protobuf/wire.h"

namespace brendolax::protobuf::testing {

struct WireCase {
  std::string_view name;
  std::string_view text;
  std::string_view hex;
  bool read_only = false;
};

inline std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:02X}", c);
  }
  return out;
}

inline std::string Unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); ++i) {
    if (hex[i] == ' ') continue;
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    ++i;
  }
  return out;
}

// A text parser that keeps quiet about texts it cannot parse.
inline google::protobuf::TextFormat::Parser TextParser() {
  struct Silent : google::protobuf::io::ErrorCollector {
    void AddError(int, int, const std::string&) override {}
  };
  static Silent silent;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&silent);
  return parser;
}

template <class M>
void ExpectWireCases(std::span<const WireCase> cases) {
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = Decode<M>(Unhex(c.hex));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().Message();
    EXPECT_EQ(decoded->ShortDebugString(), c.text);
    if (c.read_only) continue;
    const auto again = Encode(*decoded);
    ASSERT_TRUE(again.has_value()) << again.error().Message();
    EXPECT_EQ(Hex(*again), c.hex);
    M from_text;
    if (TextParser().ParseFromString(std::string(c.text), &from_text)) {
      const auto written = Encode(from_text);
      ASSERT_TRUE(written.has_value()) << written.error().Message();
      EXPECT_EQ(Hex(*written), c.hex);
    }
  }
}

}  // namespace brendolax::protobuf::testing
