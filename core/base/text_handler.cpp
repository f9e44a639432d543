/*
 * Formats records as key=value lines and hands each finished line to a writer. Groups are
 * flattened into dotted keys, and messages, keys and values go through the same quoting test.
 * WithAttrs and WithGroup change a copy of the handler, so the one they are called on keeps its
 * own attributes and prefix.
 */
#include "core/base/text_handler.h"

#include <unistd.h>

#include <cerrno>

#include "core/base/unicode.h"

namespace brendolax::base {

LineWriter FdLineWriter(int fd) {
  return [fd](std::string_view line) {
    while (!line.empty()) {
      const ssize_t n = ::write(fd, line.data(), line.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // write may accept only part of the line, so the remainder goes round again.
      line.remove_prefix(static_cast<size_t>(n));
    }
  };
}

namespace {

bool NeedsQuoting(std::string_view s) {
  if (s.empty()) return true;
  // The step n is set by DecodeRune on each pass, so the loop moves by whole runes and not by
  // bytes.
  for (size_t i = 0, n; i < s.size(); i += n) {
    const char32_t r = DecodeRune(s, i, n);
    if (r == ' ' || r == '=' || r == '"') return true;
    if (r < 0x80) {
      if (r < 0x20 || r == 0x7F) return true;
      continue;
    }
    if (r == kInvalidRune || !IsPrintRune(r)) return true;
  }
  return false;
}

void AppendAttr(std::string& out, std::string_view prefix, const Attr& a) {
  if (a.value.kind() == Value::Kind::kGroup) {
    // With prefix "http." and group key "req", the member path is written as http.req.path; a
    // group without members writes nothing.
    const std::string inner = std::string(prefix) + a.key + ".";
    for (const Attr& member : a.value.group()) AppendAttr(out, inner, member);
    return;
  }
  out += ' ';
  AppendTextValue(out, std::string(prefix) + a.key);
  out += '=';
  AppendTextValue(out, a.value.Text());
}

}  // namespace

void AppendTextValue(std::string& out, std::string_view text) {
  if (NeedsQuoting(text)) {
    out += Quote(text);
  } else {
    out += text;
  }
}

std::string FormatTextLine(const Record& record, std::string_view prefix) {
  std::string out;
  out.reserve(64 + record.message.size() + 24 * record.attrs.size());
  out += "time=";
  out += record.time.FormatRFC3339(3);
  out += " level=";
  out += LevelName(record.level);
  out += " msg=";
  AppendTextValue(out, record.message);
  for (const Attr& a : record.attrs) AppendAttr(out, prefix, a);
  out += '\n';
  return out;
}

TextHandler::TextHandler(LineWriter writer, std::shared_ptr<const LevelVar> level)
    : writer_(std::move(writer)), level_(std::move(level)) {}

void TextHandler::Handle(const Record& record) {
  if (attrs_.empty() && group_.empty()) {
    writer_(FormatTextLine(record));
    return;
  }
  Record r{record.time, record.level, record.message, attrs_};
  // Attributes fixed earlier carry their own qualification; the record's get the group's.
  std::string line = FormatTextLine(r);
  // Takes off the newline so that the record's own attributes can follow the fixed ones on the
  // same line.
  line.pop_back();
  for (const Attr& a : record.attrs) AppendAttr(line, group_, a);
  line += '\n';
  writer_(line);
}

std::shared_ptr<Handler> TextHandler::WithAttrs(AttrList attrs) const {
  auto h = std::make_shared<TextHandler>(*this);
  for (Attr& a : attrs) {
    // The prefix is settled now: after WithGroup("req"), an attribute id is stored as req.id, and
    // a later WithGroup leaves it as it is.
    a.key = group_ + a.key;
    h->attrs_.push_back(std::move(a));
  }
  return h;
}

std::shared_ptr<Handler> TextHandler::WithGroup(std::string_view name) const {
  auto h = std::make_shared<TextHandler>(*this);
  // group_ keeps a trailing dot, so "req" and then "db" give "req.db."; an empty name adds no
  // level.
  if (!name.empty()) h->group_ += std::string(name) + ".";
  return h;
}

}  // namespace brendolax::base
