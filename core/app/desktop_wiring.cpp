/*
 * Ties the container to a desktop host. The provider and the indexers both reach the desktop host
 * through the timing decorator around it: work that should be timed goes to the outer host, while
 * the model and text-recognition runners are stored on the inner one. An indexer is listed only
 * when its runner is there, so a start without models or text recognition yields a shorter list,
 * not an error. A wrong kind of host stops the program.
 */
#include "core/app/desktop_wiring.h"

#include "core/app/container.h"
#include "core/base/stop.h"
#include "core/ml/face_model_setup.h"
#include "core/ml/model_files.h"
#include "core/ml/ocr/desktop_ocr_runner.h"
#include "core/ml/onnx_runner.h"
#include "core/ml/onnx_runtime.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/measuring_platform.h"
#include "core/search/face_indexer.h"
#include "core/search/ocr_indexer.h"
#include "core/search/text_recognition.h"
#include "core/search/thumbnail_paths.h"
#include "core/utils/process/media_module.h"

namespace brendolax::app {
namespace {

// The desktop host behind the timing decorator; stops when the host is anything
// else.
std::shared_ptr<platform::DesktopPlatform> DesktopBehind(platform::Platform& timed) {
  // Both casts must succeed: a desktop host passed without its decorator ends in the stop below
  // just as a foreign host does.
  auto* measuring = dynamic_cast<platform::MeasuringPlatform*>(&timed);
  auto desktop = measuring
                     ? std::dynamic_pointer_cast<platform::DesktopPlatform>(measuring->Delegate())
                     : nullptr;
  if (!desktop) base::StopProgram("interface conversion: platform is not a desktop platform");
  return desktop;
}

// Carries the indexer's text recognition to the host it is given, sharing ownership so that the
// host lives as long as the adapter.
class HostTextRecognition final : public search::TextRecognition {
 public:
  explicit HostTextRecognition(std::shared_ptr<platform::Platform> host) : host_(std::move(host)) {}
  base::Result<std::unique_ptr<utils::AsyncTask>> RunOcr(const std::string& path) override {
    return host_->RunOcr(path);
  }

 private:
  std::shared_ptr<platform::Platform> host_;
};

class CachedThumbnailPaths final : public search::ThumbnailPaths {
 public:
  explicit CachedThumbnailPaths(std::shared_ptr<media_cache::ThumbnailCacheProvider> provider)
      : provider_(std::move(provider)) {}
  std::optional<std::string> GetThumbnailPath(const base::Context& ctx, int64_t media_id,
                                              std::string_view representation) override {
    return provider_->GetThumbnailPath(ctx, media_id, representation);
  }

 private:
  std::shared_ptr<media_cache::ThumbnailCacheProvider> provider_;
};

}  // namespace

bool IsDesktopName(std::string_view name) {
  return name.starts_with("desktop") || name.starts_with("cli");
}

void InitializeDesktopPlatform(platform::Platform* host) {
  if (!host) return;
  auto name = host->Name();
  if (!name || !IsDesktopName(*name)) return;
  auto* desktop = dynamic_cast<platform::DesktopPlatform*>(host);
  // A runner set beforehand is kept, which also makes a second call harmless.
  if (!desktop || desktop->OnnxRunner) return;
  ml::SetOnnxLibPath(ml::GetOnnxLibPath());
  auto data_dir = desktop->DataDirectory();
  // This function cannot report an error, so a failed lookup of the data directory becomes an
  // empty path for the model locator.
  desktop->OnnxRunner = std::make_shared<ml::QuorvelOnnxRunner>(
      ml::ModelLocator::ForDataDirectory(data_dir.value_or("")));
}

std::shared_ptr<platform::Provider> MediaProviderFor(
    const std::shared_ptr<platform::Platform>& timed, Lazy<cache::AccessCache>& cache,
    const base::Logger& logger) {
  auto name = timed->Name();
  if (!name) base::StopProgram(name.error().Message());
  if (!IsDesktopName(*name)) base::StopProgram("unsupported platform");
  // The host is checked by name and then by type before the cache is asked for, so an unsupported
  // one stops the program first.
  std::shared_ptr<platform::DesktopPlatform> desktop = DesktopBehind(*timed);
  const std::shared_ptr<cache::AccessCache>& c = cache.Get();
  return std::make_shared<platform::Provider>(c, timed, desktop, logger);
}

std::vector<std::shared_ptr<search::Indexer>> Container::AiIndexers(const CoreOptions& options) {
  std::shared_ptr<platform::DesktopPlatform> desktop = DesktopBehind(*platform_);
  // Must come before OnnxRunner is read below, since it may be what sets it.
  InitializeDesktopPlatform(desktop.get());
  std::vector<std::shared_ptr<search::Indexer>> list;
  const base::Logger& log = *logger.Get();
  const std::shared_ptr<db::Repo>& r = repo.Get();
  const std::shared_ptr<media_cache::ThumbnailCacheProvider>& thumbs = thumbnails.Get();
  const std::shared_ptr<ProviderOriginals>& reader = originals.Get();

  // The face models are the user's to install: without the runtime or either
  // model the indexer would fail on every medium, so it is not registered.
  auto runner = std::dynamic_pointer_cast<ml::QuorvelOnnxRunner>(desktop->OnnxRunner);
  // A runner of another type leaves `runner` null and counts as ready without a check of model
  // files; no runner at all means not ready.
  const bool models_ready =
      desktop->OnnxRunner && (!runner || ml::CheckFaceModelsReady(runner->models()).has_value());
  if (models_ready) {
    const bool debug = r->IsFeatureEnabled(base::Context::Background(), "face_debug");
    list.push_back(BX_MEDIA(search::NewModelFaceIndexer)(*r, *thumbs, *platform_, *desktop, *reader,
                                                         log, debug));
  }

  if (!desktop->OcrRunner && options.probe_text_recognition) {
    // When no runner can be made, OcrRunner stays unset and the text indexer is left out.
    if (auto ocr = ml::NewDesktopOcrRunner(log)) desktop->OcrRunner = *std::move(ocr);
  }
  if (desktop->OcrRunner) {
    // Given the timed host, not `desktop`, so that recognition calls pass through the decorator.
    auto recognition = std::make_shared<HostTextRecognition>(platform_);
    auto paths = std::make_shared<CachedThumbnailPaths>(thumbs);
    // The indexer is handed the objects rather than their shared pointers, so keep_ has to hold
    // both adapters beyond this function.
    keep_.push_back(recognition);
    keep_.push_back(paths);
    list.push_back(std::make_shared<search::OCRIndexer>(*recognition, *paths, log));
  }
  return list;
}

}  // namespace brendolax::app
