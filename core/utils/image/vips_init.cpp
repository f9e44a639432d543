#include "core/utils/image/vips_init.h"

#include <mutex>
#include <optional>
#include <string>

#include "core/base/format.h"
#include "core/base/log.h"

namespace brendolax::utils {

namespace {

// GLib shows messages and worse by default; the rest (the modules libvips loads) is
// for debugging.
base::Level LevelOf(GLogLevelFlags level) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return base::kLevelError;
  if (level & G_LOG_LEVEL_WARNING) return base::kLevelWarn;
  if (level & G_LOG_LEVEL_MESSAGE) return base::kLevelInfo;
  return base::kLevelDebug;
}

// What libvips met on its way (a JPEG cut short, damage its decoder read past, "read gave
// 2 warnings") comes as GLib messages, which would go straight to the terminal.
void LogVips(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
  std::string_view text = message ? message : "";
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return;
  base::DefaultLogger().Log(LevelOf(level), text, "library", "libvips");
}

}  // namespace

base::Result<> InitVips() {
  static std::once_flag once;
  static std::optional<base::Error> failure;
  std::call_once(once, [] {
    g_log_set_handler(
        "VIPS",
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        LogVips, nullptr);
    if (VIPS_INIT("brendolax") != 0) {
      failure = base::Errorf("failed to start libvips: %s", vips_error_buffer());
      vips_error_clear();
      return;
    }
    // Every image is read once here: the operation cache would only keep decoded
    // images and open files alive, and answer a path whose file changed with its old
    // pixels.
    vips_cache_set_max(0);
    // The program renders many images at once, one per worker: a pool of threads for each
    // image's pipeline only adds the cost of starting and feeding it, which for a small
    // photo is most of the work, while decoding and encoding run on one thread anyway.
    vips_concurrency_set(1);
  });
  if (failure) return *failure;
  return base::Ok();
}

base::Error VipsError(std::string_view what, const vips::VError& e) {
  std::string message = e.what();
  // The exception copied libvips's process-wide message buffer, which only ever grows;
  // left alone, every later failure would carry this one's text too.
  vips_error_clear();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return base::Errorf("%s: %s", what, message);
}

}  // namespace brendolax::utils
