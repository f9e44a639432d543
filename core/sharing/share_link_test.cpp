/*
 * Runs ExtractURLParts and MakeShareLink on tables of links and compares the parts, the display
 * text and the exact error messages. No network or fixture is involved, so each case depends on
 * its text alone. The failure cases also check that a parse error never repeats the password.
 */
#include "core/sharing/share_link.h"

#include <gtest/gtest.h>

namespace brendolax::sharing {
namespace {

TEST(ShareLinkTest, SplitsIdentifierAndPassword) {
  struct Case {
    std::string link;
    int64_t id;
    std::string password;
  };
  // The largest unsigned 64-bit number parses in full and is then cast to a signed one, hence -1
  // rather than 0. In "h.example:8443/s/7" the text up to the colon counts as a scheme, which
  // leaves the path "8443/s/7" and so 7.
  for (const Case &c : std::vector<Case>{
           {"https://h.example/s/42#abc", 42, "abc"},
           {"https://h.example/42#abc", 42, "abc"},
           {"https://h.example/s/abc#pw", 0, "pw"},
           {"https://h.example/#pw", 0, "pw"},
           {"https://h.example/s/42?x=1#a%20b", 42, "a b"},
           {"https://h.example:8443/s/18446744073709551615#pw", -1, "pw"},
           // References without a scheme, or without a host, read as RFC 3986 reads them.
           {"h/s/42#pw", 42, "pw"},
           {"//h.example/s/42#pw", 42, "pw"},
           {"/s/42#a%20b", 42, "a b"},
           {"h.example:8443/s/7#pw", 7, "pw"},
       }) {
    SCOPED_TRACE(c.link);
    auto parts = ExtractURLParts(c.link);
    ASSERT_TRUE(parts) << parts.error().Message();
    EXPECT_EQ(parts->share_id.Value(), c.id);
    EXPECT_EQ(parts->password, c.password);
  }
}

TEST(ShareLinkTest, RefusesLinksWithoutPathOrPassword) {
  struct Case {
    std::string link;
    std::string error;
  };
  for (const Case &c : std::vector<Case>{
           {"https://h.example#pw", "invalid URL structure, could not find shareId"},
           {"https://h.example?x=1#pw", "invalid URL structure, could not find shareId"},
           {"https://h.example/s/42", "password not found in URL"},
           {"https://h.example/s/42#", "password not found in URL"},
           {"42#pw", "invalid URL structure, could not find shareId"},
           {"//h.example#pw", "invalid URL structure, could not find shareId"},
           {"?x=1#pw", "invalid URL structure, could not find shareId"},
           {"h/s/42", "password not found in URL"},
       }) {
    SCOPED_TRACE(c.link);
    auto parts = ExtractURLParts(c.link);
    ASSERT_FALSE(parts);
    EXPECT_EQ(parts.error().Message(), c.error);
  }
  // The parser's own error, without the link (and so without its password) in
  // it.
  for (const char *link : {"https://exa mple/s/1#secret", "h/s 1#secret"}) {
    auto bad = ExtractURLParts(link);
    ASSERT_FALSE(bad) << link;
    EXPECT_EQ(bad.error().Message().find("secret"), std::string::npos);
  }
}

TEST(ShareLinkTest, MakesTheLinkAndItsDisplayForm) {
  auto link = MakeShareLink("https://h.example:8443/s/7?x=1", "pw");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->link, "https://h.example:8443/s/7?x=1#pw");
  EXPECT_EQ(link->display, "h.example:8443/s/7");
  EXPECT_EQ(MakeShareLink("https://h.example", "pw")->display, "h.example");
  // MakeShareLink adds no scheme of its own, so text without one fails in the parser.
  EXPECT_FALSE(MakeShareLink("not a link", "pw"));
}

}  // namespace
}  // namespace brendolax::sharing
