/*
 * Cleans attributes through SanitizeLogValue and renders cleaned ones as console text, descending
 * into groups by recursion.
 */
#include "core/logging/clean_attrs.h"

#include "core/base/clean_handler.h"
#include "core/logging/redact.h"

namespace brendolax::logging {

base::Attr SanitizeAttr(const base::Attr& attr) { return base::CleanAttr(attr, &SanitizeLogValue); }

namespace {

void AppendPair(std::string& out, const base::Attr& a) {
  out += a.key;
  out += '=';
  if (a.value.kind() != base::Value::Kind::kGroup) {
    out += a.value.str();
    return;
  }
  out += '[';
  bool first = true;
  for (const base::Attr& m : a.value.group()) {
    // The space goes between members only, so an empty group shows as key=[] and a nested one as
    // a=[b=[c=1] d=2].
    if (!first) out += ' ';
    first = false;
    AppendPair(out, m);
  }
  out += ']';
}

}  // namespace

void AppendConsoleAttr(std::string& out, const base::Attr& cleaned) {
  out += ' ';
  AppendPair(out, cleaned);
}

}  // namespace brendolax::logging
