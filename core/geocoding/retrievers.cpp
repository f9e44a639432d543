#include "core/geocoding/retrievers.h"

namespace brendolax::geocoding {

const base::Error& ErrLanguageMissing() {
  static const base::Error error("geocoding: language does not exist");
  return error;
}

}  // namespace brendolax::geocoding
