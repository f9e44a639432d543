// The table of the media module: each function that code outside the module calls through
// BX_MEDIA, under the name written there.
#include <string_view>
#include <unordered_map>

#include "core/app/qr_code.h"
#include "core/media_cache/face_crop_jpeg.h"
#include "core/ml/ocr/recognize_text.h"
#include "core/photo/decoded_size.h"
#include "core/photo/exiv2_tags.h"
#include "core/photo/heif_blocks.h"
#include "core/platform/resize/image_size.h"
#include "core/platform/resize/thumbnail.h"
#include "core/search/face/debug_files.h"
#include "core/search/face_indexer.h"
#include "core/webservice/media_web_service.h"

namespace brendolax {

namespace {

// The key is the argument's text as written, qualifier included, such as "app::GenerateQrCode".
// The cast drops the function's type, so a caller must cast back to the exact signature. It takes
// free functions and static members, but no overloaded name, whose address would be ambiguous.
#define BX_MEDIA_ENTRY(f) \
  { #f, reinterpret_cast < void*>(&f) }

const std::unordered_map<std::string_view, void*>& Functions() {
  // Built on the first call, which the language makes safe between threads. The keys view string
  // literals, so they stay valid as long as the module is loaded.
  static const std::unordered_map<std::string_view, void*> functions = {
      BX_MEDIA_ENTRY(app::GenerateQrCode),
      BX_MEDIA_ENTRY(face::WriteClusterToFiles),
      BX_MEDIA_ENTRY(media_cache::CutFaceThumbnail),
      BX_MEDIA_ENTRY(ml::NewEnginePool),
      BX_MEDIA_ENTRY(ml::RecognizeText),
      BX_MEDIA_ENTRY(photo::DecodeImageTags),
      BX_MEDIA_ENTRY(photo::DecodeMetadataBlocks),
      BX_MEDIA_ENTRY(photo::ReadDecodedSize),
      BX_MEDIA_ENTRY(photo::ReadHeifBlocks),
      BX_MEDIA_ENTRY(platform::GetImageSize),
      BX_MEDIA_ENTRY(platform::PhotoSource::Bytes),
      BX_MEDIA_ENTRY(platform::PhotoSource::File),
      BX_MEDIA_ENTRY(platform::RenderThumbnail),
      BX_MEDIA_ENTRY(platform::WriteThumbnail),
      BX_MEDIA_ENTRY(search::NewModelFaceIndexer),
      BX_MEDIA_ENTRY(webservice::NewMediaWebService),
  };
  return functions;
}

#undef BX_MEDIA_ENTRY

}  // namespace

}  // namespace brendolax

// The module's one entry: the function of that name, or null.
extern "C" __attribute__((visibility("default"))) void* bx_media_function(const char* name) {
  const auto& functions = brendolax::Functions();
  // The name becomes a string view here, so it must be non-null and end in a zero byte. The match
  // is exact: "GenerateQrCode" without its "app::" gives null.
  const auto found = functions.find(name);
  return found == functions.end() ? nullptr : found->second;
}
