// For one scope, the numbers of the C library as a German user's locale writes them, with a
// decimal comma: strtod then reads "1.5" as 1. The locale is made with localedef in a folder
// of its own, so that no system locale needs to be installed; made() is false where the
// system has no locale definitions to make it from.
#pragma once

#include <string>

#include "core/base/testing/temp_folder.h"

namespace brendolax::base::testing {

class CommaDecimalLocale {
 public:
  CommaDecimalLocale();
  ~CommaDecimalLocale();  // the numbers of the locale before
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool made() const { return made_; }

 private:
  TempFolder folder_;
  std::string before_;
  bool made_ = false;
};

}  // namespace brendolax::base::testing
