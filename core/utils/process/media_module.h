// The code over the media libraries (libvips with its modules, libheif, libwebp, exiv2,
// tesseract with leptonica) is linked into a shared module of its own, which a process loads
// on the first call into it: a command that renders, reads or recognises nothing never has
// the dynamic loader map and relocate the eighty-odd libraries they bring.
//
// Code outside the module calls into it as BX_MEDIA(platform::RenderThumbnail)(photo, s):
// the function is looked up by the name written there, which must be the one the module's
// table (core/app/media_module) lists, qualified below brendolax:: the same way. The type is
// the declaration's, so a call is checked as a direct one would be.
#pragma once

#include <string_view>

namespace brendolax::utils {

// The module's function of that name. Loads the module beside the running program, else the
// one of the build tree, never one of the working folder; stops the program when it cannot
// be loaded or lacks the name, as a missing library would have stopped it at start.
void* MediaModuleFunction(std::string_view name);

template <class F>
F* MediaFunction(std::string_view name) {
  return reinterpret_cast<F*>(MediaModuleFunction(name));
}

}  // namespace brendolax::utils

#define BX_MEDIA(f) (*::brendolax::utils::MediaFunction<decltype(f)>(#f))
