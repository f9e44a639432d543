/*
 * Checks the address helpers on fixed inputs, without a network. The tables for references and
 * loopback hosts print the failing input, so a broken case can be told from its neighbours.
 * Several cases guard decisions about where a key may be sent or what may be logged, so they
 * matter as much for what they refuse as for what they accept.
 */
#include "core/api/url.h"

#include <gtest/gtest.h>

namespace brendolax::api {
namespace {

TEST(QueryEscapeTest, EscapesEverythingThatCouldChangeTheQuery) {
  EXPECT_EQ(QueryEscape("abc-_.~XYZ019"), "abc-_.~XYZ019");
  EXPECT_EQ(QueryEscape("a+b/c="), "a%2Bb%2Fc%3D");
  EXPECT_EQ(QueryEscape("x&count=1#frag"), "x%26count%3D1%23frag");
  EXPECT_EQ(QueryEscape("a b?%"), "a+b%3F%25");
  // One character of two UTF-8 bytes: the escape goes byte by byte.
  EXPECT_EQ(QueryEscape("\xC3\xA4"), "%C3%A4");
  EXPECT_EQ(QueryEscape(""), "");
}

TEST(OriginTest, SameServiceOnlyForSameSchemeHostAndPort) {
  auto origin = [](std::string_view url) { return OriginOf(url).value(); };
  EXPECT_EQ(origin("https://API.example.com/api/v1/x?y=1"), origin("https://api.example.com"));
  // The explicit 443 equals the default filled in for https, while the path plays no part.
  EXPECT_EQ(origin("https://api.example.com:443/a"), origin("https://api.example.com/b"));
  EXPECT_EQ(origin("http://localhost:8383/a"), origin("HTTP://localhost:8383"));
  EXPECT_NE(origin("http://api.example.com"), origin("https://api.example.com"));
  EXPECT_NE(origin("https://api.example.com:8443"), origin("https://api.example.com"));
  EXPECT_NE(origin("https://storage.example.com"), origin("https://api.example.com"));
  // A user part cannot pass one host off as another.
  EXPECT_NE(origin("https://api.example.com@evil.example.org/"), origin("https://api.example.com"));
  EXPECT_FALSE(OriginOf("not an address").has_value());
}

TEST(ResolveReferenceTest, ReadsALocationAgainstTheRequest) {
  const std::string base = "https://api.example.com/api/v1/media/url?id=5&rep=orig";
  struct Case {
    std::string_view reference;
    std::string_view resolved;
  };
  // The base's last segment, "url", is dropped before a relative path is added, leaving
  // "/api/v1/media/". For "../x/../y" the first ".." removes "media", the second cancels "x", and
  // "/api/v1/y" remains. A reference of only a query keeps "url" and replaces the old query whole.
  const Case cases[] = {
      {"https://storage.example.com/b/1?sig=x", "https://storage.example.com/b/1?sig=x"},
      {"//storage.example.com/b/1", "https://storage.example.com/b/1"},
      {"/storage/file?id=5", "https://api.example.com/storage/file?id=5"},
      {"blob?id=5", "https://api.example.com/api/v1/media/blob?id=5"},
      {"../x/../y", "https://api.example.com/api/v1/y"},
      {"?rep=web", "https://api.example.com/api/v1/media/url?rep=web"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveReference(base, c.reference).value(), c.resolved) << c.reference;
  }
  // The base must parse by itself, even though the reference is well formed.
  EXPECT_FALSE(ResolveReference("not an address", "/x"));
}

TEST(IsLoopbackHostTest, NamesThisMachineOnly) {
  struct Case {
    std::string_view host;
    bool loopback;
  };
  // The refused hosts include near misses: a name that merely begins like a loopback address, an
  // IPv4 address in brackets, a bracket left open, three octets instead of four, and an octet
  // above 255. "::" is the unspecified address, not the loopback one.
  const Case cases[] = {
      {"localhost", true},
      {"127.0.0.1", true},
      {"127.9.8.7", true},
      {"[::1]", true},
      {"::1", true},
      {"[0:0:0:0:0:0:0:1]", true},
      {"", false},
      {"127.0.0.1.example.com", false},
      {"128.0.0.1", false},
      {"localhost.example", false},
      {"[::2]", false},
      {"::", false},
      {"[127.0.0.1]", false},
      {"[::1", false},
      {"127.0.0", false},
      {"127.999.0.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
  // The host an origin carries for a loopback address of either family.
  EXPECT_TRUE(IsLoopbackHost(OriginOf("http://[::1]:8080/x").value().host));
  EXPECT_TRUE(IsLoopbackHost(OriginOf("http://127.0.0.1:8080/x").value().host));
}

TEST(PathOfTest, GivesThePathWithoutQuery) {
  EXPECT_EQ(PathOf("http://127.0.0.1:1/api/v1/account/login?x=1"), "/api/v1/account/login");
  // libcurl reports "/" for an address that has no path, so the result is not empty here.
  EXPECT_EQ(PathOf("https://example.com"), "/");
}

TEST(RedactUrlTest, HidesSecretQueryValuesAndFragments) {
  EXPECT_EQ(RedactUrl("https://h/api/v1/share?shareId=5&accessKey=a%2Bb%3D"),
            "https://h/api/v1/share?shareId=5&accessKey=redacted");
  // Parameter names are matched without regard to case but written back as they came.
  EXPECT_EQ(RedactUrl("https://h/p?ACCESSKEY=x&apiKey=y&id=3"),
            "https://h/p?ACCESSKEY=redacted&apiKey=redacted&id=3");
  EXPECT_EQ(RedactUrl("https://h/s/123#the-password"), "https://h/s/123#redacted");
  // The trailing '&' makes a third, empty parameter, and the text must still come back unchanged.
  EXPECT_EQ(RedactUrl("https://h/p?cursor=&count=2000&"), "https://h/p?cursor=&count=2000&");
  // A path alone would not parse as an address, yet it can be redacted.
  EXPECT_EQ(RedactUrl("/api/v1/sync/media?cursor=abc"), "/api/v1/sync/media?cursor=abc");
}

}  // namespace
}  // namespace brendolax::api
