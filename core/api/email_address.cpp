/*
 * Decides whether a text is one mailbox by reading it from the left, with a single position that
 * the Read and Skip methods share and advance. ReadMailbox tries the bare address first, then
 * starts over with the form in angle brackets; either way the text must be used up. Nothing is
 * built from the parts, so the verdict is the sole result.
 */
#include "core/api/email_address.h"

#include <string_view>

namespace brendolax::api {

namespace {

bool IsAtext(unsigned char c) {
  if (c >= 0x80) return true;  // UTF-8 in addresses (RFC 6532)
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

bool IsVchar(unsigned char c) { return (c >= 0x21 && c <= 0x7E) || c >= 0x80; }
bool IsWsp(char c) { return c == ' ' || c == '\t'; }

// A recursive-descent reader of one mailbox; each Read* returns false without a
// guarantee about the position, so callers restart from a saved one.
class MailboxReader {
 public:
  explicit MailboxReader(std::string_view text) : s_(text) {}

  // With "Anna <a@b>" the first attempt reads Anna as a local part, finds no @ and is abandoned;
  // the position must go back to the start, or the display name would already be consumed.
  bool ReadMailbox() {
    const size_t start = pos_;
    if (ReadAddrSpec() && AtEnd()) return true;
    pos_ = start;
    return ReadNameAddr() && AtEnd();
  }

 private:
  bool AtEnd() {
    SkipCfws();
    return pos_ == s_.size();
  }
  bool Peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }

  // Folding blanks, line breaks and (nested) comments.
  bool SkipCfws() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (IsWsp(c) || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '(') {
        if (!SkipComment()) return false;
      } else {
        break;
      }
    }
    return true;
  }

  // Called at the opening parenthesis, which the loop itself counts: "(a(b)c)" goes through depths
  // 1, 2, 1 and 0. A backslash takes the next character with it, so an escaped parenthesis leaves
  // the depth alone.
  bool SkipComment() {
    int depth = 0;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '\\') {
        if (pos_ == s_.size()) return false;
        ++pos_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return true;
      }
    }
    return false;
  }

  // 1*atext, with dots between runs when `dots`; `loose_dots` also lets a phrase
  // word hold dots anywhere (as older mail does: "John Q. Public").
  bool ReadAtom(bool dots, bool loose_dots = false) {
    SkipCfws();
    const size_t start = pos_;
    // Starting as if after a dot refuses a leading one. In strict mode "a..b" stops at the second
    // dot with last_dot still set and fails, as does "a.", while "a.b" passes.
    bool last_dot = true;
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (IsAtext(c)) {
        last_dot = false;
      } else if (c == '.' && dots && (loose_dots || !last_dot)) {
        last_dot = true;
      } else {
        break;
      }
      ++pos_;
    }
    if (pos_ == start) return false;
    return loose_dots || !last_dot;
  }

  bool ReadQuotedString() {
    SkipCfws();
    if (!Take('"')) return false;
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return true;
      // A backslash lets a quote or another backslash stand inside the string; line breaks are
      // refused even when escaped.
      if (c == '\\') {
        if (pos_ == s_.size()) return false;
        const auto q = static_cast<unsigned char>(s_[pos_++]);
        if (!IsVchar(q) && !IsWsp(static_cast<char>(q))) return false;
      } else if (!IsVchar(c) && !IsWsp(static_cast<char>(c))) {
        return false;
      }
    }
    return false;
  }

  bool ReadDomainLiteral() {
    SkipCfws();
    if (!Take('[')) return false;
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_++]);
      if (c == ']') return true;
      // The text between the brackets is not checked to be an IP address.
      if (c == '[' || c == '\\' || (!IsVchar(c) && !IsWsp(static_cast<char>(c)))) return false;
    }
    return false;
  }

  bool ReadWord(bool loose_dots) {
    const size_t start = pos_;
    if (ReadAtom(true, loose_dots)) return true;
    pos_ = start;
    return ReadQuotedString();
  }

  bool ReadAddrSpec() {
    const size_t start = pos_;
    if (!ReadAtom(true)) {
      pos_ = start;
      if (!ReadQuotedString()) return false;
    }
    SkipCfws();
    if (!Take('@')) return false;
    const size_t domain = pos_;
    if (ReadAtom(true)) return true;
    pos_ = domain;
    return ReadDomainLiteral();
  }

  // The loop ends at "<", which is neither an atom character nor a quote, and a word that was read
  // took at least one character, so it cannot spin. No words at all is fine: "<a@b>" passes.
  bool ReadNameAddr() {
    // An optional display name of one or more words.
    for (;;) {
      const size_t before = pos_;
      if (!ReadWord(/*loose_dots=*/true)) {
        pos_ = before;
        break;
      }
    }
    return ReadAngleAddr();
  }

  bool ReadAngleAddr() {
    SkipCfws();
    if (!Take('<')) return false;
    if (!ReadAddrSpec()) return false;
    SkipCfws();
    return Take('>');
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

bool IsEmailAddress(std::string_view text) { return MailboxReader(text).ReadMailbox(); }

}  // namespace brendolax::api
