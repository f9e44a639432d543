// Where the command line writes: standard output and standard error, or the pipes a test hands in.
// Every line is built whole and written with one write, so lines that observers on several threads
// print at once never mix inside a line.
#pragma once

#include <string_view>

namespace brendolax::cli {

struct Console {
  int out = 1;
  int err = 2;

  // The text, then a line break, in one write; a failing write is dropped (there is nowhere left to
  // report it).
  void Line(std::string_view text) const { WholeLine(out, text); }
  // "❌ ", the text and a line break on the error stream.
  void ErrorLine(std::string_view text) const;

  static void WholeLine(int fd, std::string_view text);
  // The text as it is, in one write: for output that ends its own lines, or none.
  void Write(std::string_view text) const { WholeText(out, text); }
  static void WholeText(int fd, std::string_view text);
};

// A printf-style format that must be a literal of the program, so that a path, a name or an error
// text can only ever be an argument and never be read as a format.
struct LiteralFormat {
  template <size_t N>
  consteval LiteralFormat(const char (&literal)[N]) : text(literal, N - 1) {}
  std::string_view text;
};

}  // namespace brendolax::cli
