/*
 * Copies the text in one pass, swapping placeholders for arguments; inserted text is not scanned
 * again, so a "%s" within an argument stays.
 */
#include "core/viewmodels/screens/fill_template.h"

namespace brendolax::screens {

void TemplateArg::AppendTo(std::string& out) const {
  if (is_number_) {
    out += std::to_string(number_);
  } else {
    out += text_;
  }
}

std::string FillTemplate(std::string_view text, std::initializer_list<TemplateArg> args) {
  std::string out;
  out.reserve(text.size() + 16);
  const TemplateArg* next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    const bool placeholder =
        text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd');
    if (placeholder && next != args.end()) {
      (next++)->AppendTo(out);
      // Skips the placeholder's letter; the loop itself steps past the "%".
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace brendolax::screens
