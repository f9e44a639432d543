/*
 * Empties the thread's OpenSSL error queue, oldest entry first, into one message: two queued
 * reasons give "what: first; second", and an empty queue gives just "what".
 */
#include "core/crypto/openssl_error.h"

#include <openssl/err.h>

#include <string>

#include "core/base/format.h"

namespace brendolax::crypto {

base::Error OpenSslError(std::string_view what) {
  std::string reasons;
  while (const unsigned long code = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    if (!reasons.empty()) reasons += "; ";
    reasons += text;
  }
  if (reasons.empty()) return base::Errorf("%s", what);
  return base::Errorf("%s: %s", what, reasons);
}

}  // namespace brendolax::crypto
