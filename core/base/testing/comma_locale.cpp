#include "core/base/testing/comma_locale.h"

#include <clocale>
#include <cstdlib>

namespace brendolax::base::testing {

CommaDecimalLocale::CommaDecimalLocale() : before_(std::setlocale(LC_NUMERIC, nullptr)) {
  // The folder is one of mkdtemp's names: nothing in it needs quoting.
  const std::string make =
      "localedef -i de_DE -f UTF-8 " + folder_.Join("de_DE.UTF-8") + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return;
  setenv("LOCPATH", folder_.path().c_str(), 1);
  made_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

CommaDecimalLocale::~CommaDecimalLocale() {
  std::setlocale(LC_NUMERIC, before_.c_str());
  unsetenv("LOCPATH");
}

}  // namespace brendolax::base::testing
