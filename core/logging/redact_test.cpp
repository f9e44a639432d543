#include "core/logging/redact.h"

#include <gtest/gtest.h>

namespace brendolax::logging {
namespace {

struct Case {
  std::string key;
  std::string in;
  std::string out;
};

class SanitizeLogValueTest : public testing::TestWithParam<Case> {};

TEST_P(SanitizeLogValueTest, CleansValue) {
  const Case& c = GetParam();
  EXPECT_EQ(SanitizeLogValue(c.key, c.in), c.out) << "key " << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeLogValueTest,
    testing::Values(
        // Whole values under sensitive keys, compared after normalisation.
        Case{"password", "hunter2", "redacted"}, Case{"X-API-KEY", "k", "redacted"},
        Case{"api_key", "k", "redacted"}, Case{"API Key", "k", "redacted"},
        Case{"x.api.key", "k", "redacted"}, Case{"qr", "otpauth://x", "redacted"},
        Case{"qrcode", "data", "redacted"}, Case{"password", "", "redacted"},
        Case{"Headers", "map[A:b]", "redacted"}, Case{"ARGS", "[1 2]", "redacted"},
        Case{"token", "abc", "redacted"},
        // Names inside longer keys do not count; request_headers is not "headers".
        Case{"passwordHint", "none", "none"}, Case{"request_headers", "x", "x"},
        // URL fragments.
        Case{"url", "https://example.org/s/abc?x=1#secretpw",
             "https://example.org/s/abc?x=1#redacted"},
        Case{"link", "https://example.org/a b#pw", "https://example.org/a%20b#redacted"},
        Case{"note", "open https://example.org/s/1#pw now",
             "open https://example.org/s/1#redacted now"},
        Case{"note", "see (https://a.example/x#frag) end",
             "see (https://a.example/x#redacted) end"},
        Case{"url", "https://example.org/%zz#pw", "https://example.org/%zz#redacted"},
        Case{"note", "no fragment # here", "no fragment # here"},
        // A fragment alone is a URL too.
        Case{"url", "#pw", "#redacted"}, Case{"LINK", "#opensesame", "#redacted"},
        Case{"param", "#k", "#redacted"},
        // key=value pairs inside values and messages.
        Case{"query", "password=secret&user=anna", "password=redacted&user=anna"},
        Case{"h", "Authorization: Bearer abc, Accept: */*", "Authorization: redacted, Accept: */*"},
        Case{"body", R"({"password":"p w","user":"anna"})",
             R"({"password":redacted,"user":"anna"})"},
        Case{"message", "verifying code=123456", "verifying code=redacted"},
        Case{"q", "qrcode=1 zipcode=2", "qrcode=1 zipcode=2"},
        Case{"path", "/api/v1/hls/rep?id=5&token=abcdef", "/api/v1/hls/rep?id=5&token=redacted"},
        // The web service's token wherever an address with it stands.
        Case{"note", "src=\"http://h/face?id=1&amp;token=abc\"",
             "src=\"http://h/face?id=1&amp;token=redacted\""},
        Case{"note", "open (http://h/a?id=1;token=abc) now",
             "open (http://h/a?id=1;token=redacted) now"},
        Case{"next", "http%3A%2F%2Fh%2Fa%3Fid%3D1%26token%3Dabc",
             "http%3A%2F%2Fh%2Fa%3Fid%3D1%26token%3Dredacted"},
        Case{"note", "mytoken=1 tokens=2", "mytoken=1 tokens=2"},
        Case{"h", "cookie=a; b=c, x=1", "cookie=redacted, x=1"},
        // A quoted value ends at its real closing quote, not at an escaped one.
        Case{"body", R"({"password":"a\"b c\" d","user":"anna"})",
             R"({"password":redacted,"user":"anna"})"},
        Case{"body", R"({"password":"ends in \\","user":"anna"})",
             R"({"password":redacted,"user":"anna"})"},
        Case{"h", R"(Authorization: "Bearer \"x\" tail", Accept: */*)",
             "Authorization: redacted, Accept: */*"},
        Case{"body", R"(password="never \" closed, user=anna)", "password=redacted"},
        // A list value is removed up to its closing bracket, quoted brackets included.
        Case{"body", "uploadUrls=[https://s/a?sig=1, https://s/b?sig=2] done",
             "uploadUrls=redacted done"},
        Case{"body", R"({"urls":["https://s/a]", "https://s/b"],"n":2})",
             R"({"urls":redacted,"n":2})"},
        Case{"body", "urls=[never closed, x", "urls=redacted"},
        // An error wrapped after a name is running text; a value standing alone is a pair.
        Case{"err", "invalid e-mail or password: failed to read JSON: syntax error at byte 9",
             "invalid e-mail or password: failed to read JSON: syntax error at byte 9"},
        Case{"err", "invalid e-mail or password: hunter2", "invalid e-mail or password: redacted"},
        Case{"err", "password: Hunter2 was sent", "password: redacted was sent"},
        Case{"err", "password=failed to", "password=redacted to"},
        Case{"h", "X-Api-Key: abcdef, Accept: */*", "X-Api-Key: redacted, Accept: */*"}));

}  // namespace
}  // namespace brendolax::logging
