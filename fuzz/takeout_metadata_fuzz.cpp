// What Takeout archives hand the import: sidecars (whose quick scan must end as the
// JSON library does), album files, Radu sidecars and entry names. The first byte picks
// the reader. Decoding never throws and keeps its bounds; a name taken as safe is one
// that cleaning leaves as it is, so that a reference built from it names the very
// entry; the rules on names answer for any pair of texts.
#include <nlohmann/json.hpp>

#include "core/sync/radu_item.h"
#include "core/takeout/album_info.h"
#include "core/takeout/entry_names.h"
#include "core/takeout/matchers.h"
#include "core/takeout/names.h"
#include "core/takeout/sidecar.h"
#include "core/takeout/sidecar_document.h"
#include "core/utils/text/clean_path.h"
#include "fuzz/harness.h"

using namespace brendolax;
using namespace brendolax::takeout;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t choice = input.TakeByte() % 4;
  const std::string_view text = input.rest();
  switch (choice) {
    case 0: {
      // The quick scan of a sidecar ends as the JSON library does, document or error.
      const auto quick = ParseSidecarDocument(text);
      const auto library = ParseSidecarDocumentByLibrary(text);
      BX_FUZZ_CHECK(quick.has_value() == library.has_value());
      BX_FUZZ_CHECK(quick ? *quick == *library
                          : quick.error().Message() == library.error().Message());
      platform::LocalMediaItem item;
      if (const auto sidecar = DecodeSidecar(text, item)) {
        BX_FUZZ_CHECK(sidecar->record.description.value_or("").size() <= kMaxDescriptionBytes);
      }
      break;
    }
    case 1:
      (void)DecodeAlbumInfo(text);
      break;
    case 2: {
      const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
      sync::RaduMediaItem item;
      try {
        json.get_to(item);
      } catch (const nlohmann::json::type_error&) {
      }
      (void)item.creation_time.ToTime();
      break;
    }
    default: {
      const std::string_view sidecar = input.TakeField();
      const std::string_view medium = input.rest();
      if (IsSafeEntryName(medium)) BX_FUZZ_CHECK(utils::CleanPath(medium) == medium);
      (void)AnyMatcher(sidecar, medium);
      (void)GetFileIndex(medium);
      (void)GetBaseName(medium);
    }
  }
  return 0;
}
