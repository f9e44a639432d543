// Fills the placeholders of a translated text. A translation is data from a table, so it
// never reaches printf: only "%s" and "%d" are placeholders, each taking the next argument
// in order (a text as it stands, a number in decimal). Every other character is written
// as it stands, a "%" before any other character included; a placeholder left without an
// argument stays as written, and arguments beyond the placeholders are dropped.
//
//   FillTemplate("%d items waiting", {3}) == "3 items waiting"
//   FillTemplate("100% of %s", {"x"}) == "100% of x"
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace brendolax::screens {

// One argument of FillTemplate, referring to the caller's text without copying it.
class TemplateArg {
 public:
  TemplateArg(std::string_view text) : text_(text) {}    // NOLINT: implicit on purpose
  TemplateArg(const std::string& text) : text_(text) {}  // NOLINT
  TemplateArg(const char* text) : text_(text) {}         // NOLINT
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) TemplateArg(T number)
      : is_number_(true), number_(static_cast<int64_t>(number)) {}  // NOLINT

  void AppendTo(std::string& out) const;

 private:
  std::string_view text_;
  bool is_number_ = false;
  int64_t number_ = 0;
};

std::string FillTemplate(std::string_view text, std::initializer_list<TemplateArg> args);

}  // namespace brendolax::screens
