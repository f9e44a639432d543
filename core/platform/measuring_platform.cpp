/*
 * Forwards host operations to a wrapped delegate, nearly all of them through Timed or TimedE,
 * which hand the call as a lambda to the measuring functions along with the logger, a name and the
 * clock. Timed serves operations that yield a value, TimedE those that yield only success or an
 * error. The shared operations are written once as a template and instantiated here for three host
 * interfaces; the iOS and Android classes add their own on top. NewMeasuringPlatform picks the
 * class that fits a given host.
 */
#include "core/platform/measuring_platform.h"

#include "core/utils/run/timing.h"

namespace brendolax::platform {

// `delegate` must be non-null, since the operations call through it. It is co-owned and the logger
// is kept by value, whereas the clock is held by reference.
template <class Host>
MeasuringHost<Host>::MeasuringHost(std::shared_ptr<Host> delegate, base::Logger logger,
                                   base::Clock& clock)
    : delegate_(std::move(delegate)), logger_(std::move(logger)), clock_(clock) {}

// The return type is deduced from the body, so this definition must be visible before the iOS and
// Android operations below use it. Explicit instantiation of the class does not cover member
// templates; this one is instantiated by its uses in this file. A subclass defined in another file
// could therefore not call it.
template <class Host>
template <class Op>
auto MeasuringHost<Host>::Timed(std::string_view name, Op&& op) {
  return utils::MeasureDurationV(logger_, name, std::forward<Op>(op), clock_);
}

template <class Host>
template <class Op>
base::Result<> MeasuringHost<Host>::TimedE(std::string_view name, Op&& op) {
  return utils::MeasureDurationE(logger_, name, std::forward<Op>(op), clock_);
}

template <class Host>
base::Result<std::string> MeasuringHost<Host>::CacheDirectory() {
  return Timed("Platform.CacheDirectory", [&] { return delegate_->CacheDirectory(); });
}

template <class Host>
base::Result<std::string> MeasuringHost<Host>::DataDirectory() {
  return Timed("Platform.DataDirectory", [&] { return delegate_->DataDirectory(); });
}

template <class Host>
base::Result<std::string> MeasuringHost<Host>::DeviceID() {
  return Timed("Platform.DeviceID", [&] { return delegate_->DeviceID(); });
}

// The method's spelling comes from the interface it overrides, and the logged name repeats it;
// changing the logged one alone would break the test that compares it.
template <class Host>
base::Result<int> MeasuringHost<Host>::GetCurrenUTCOffsetMinutes() {
  return Timed("Platform.GetCurrenUTCOffsetMinutes",
               [&] { return delegate_->GetCurrenUTCOffsetMinutes(); });
}

template <class Host>
base::Result<AsyncTaskPtr> MeasuringHost<Host>::GetImageClassification(const std::string& path) {
  // The lambda captures `path` by reference, which holds because its result is what Timed returns:
  // it has run before the argument goes out of scope.
  return Timed("Platform.GetImageClassification",
               [&] { return delegate_->GetImageClassification(path); });
}

template <class Host>
base::Result<std::string> MeasuringHost<Host>::GetLocale() {
  return Timed("Platform.GetLocale", [&] { return delegate_->GetLocale(); });
}

template <class Host>
base::Result<Dimensions> MeasuringHost<Host>::GetOriginalImageDimensions(const std::string& path) {
  return Timed("Platform.GetOriginalImageDimensions",
               [&] { return delegate_->GetOriginalImageDimensions(path); });
}

template <class Host>
base::Result<VideoMetaData> MeasuringHost<Host>::GetVideoMetaData(const std::string& path) {
  return Timed("Platform.GetVideoMetaData", [&] { return delegate_->GetVideoMetaData(path); });
}

template <class Host>
base::Result<AsyncTaskPtr> MeasuringHost<Host>::GetVideoPreview(const std::string& path,
                                                                const ResizeSettingList& settings) {
  return Timed("Platform.GetVideoPreview",
               [&] { return delegate_->GetVideoPreview(path, settings); });
}

template <class Host>
base::Result<int> MeasuringHost<Host>::GetWorkerCount() {
  return Timed("Platform.GetWorkerCount", [&] { return delegate_->GetWorkerCount(); });
}

template <class Host>
base::Result<platform::LocalMediaItem> MeasuringHost<Host>::LocalMediaItem(
    const std::string& reference) {
  return Timed("Platform.LocalMediaItem", [&] { return delegate_->LocalMediaItem(reference); });
}

template <class Host>
base::Result<std::string> MeasuringHost<Host>::Name() {
  return Timed("Platform.Name", [&] { return delegate_->Name(); });
}

template <class Host>
base::Result<std::string> MeasuringHost<Host>::RescanFolder(const std::string& folder) {
  return Timed("Platform.RescanFolder", [&] { return delegate_->RescanFolder(folder); });
}

template <class Host>
base::Result<AsyncTaskPtr> MeasuringHost<Host>::RunOcr(const std::string& path) {
  return Timed("Platform.RunOcr", [&] { return delegate_->RunOcr(path); });
}

template <class Host>
AsyncDataTaskPtr MeasuringHost<Host>::RunOnnxModel(const std::string& model_name,
                                                   std::vector<uint8_t> input,
                                                   const IntegerList& shape) {
  // Written before the host is called, so the line is there even when that call does not return.
  // The return type is a bare task pointer with no Result, so no error line can follow.
  logger_.Debug("called Platform.RunOnnxModel", "modelName", model_name);
  return delegate_->RunOnnxModel(model_name, std::move(input), shape);
}

template <class Host>
base::Result<AsyncTaskPtr> MeasuringHost<Host>::ScaleMediaAll(const std::string& path,
                                                              const ResizeSettingList& settings) {
  return Timed("Platform.ScaleMediaAll", [&] { return delegate_->ScaleMediaAll(path, settings); });
}

template <class Host>
base::Result<AsyncTaskPtr> MeasuringHost<Host>::TranscodeOriginalVideoH264AAC(
    const std::string& source, const std::string& target, int width, int height,
    int megabits_per_second) {
  // Source and target share a type, and so do the three integers, so a swapped pair would compile;
  // keep the order of the interface.
  return Timed("Platform.TranscodeOriginalVideoH264AAC", [&] {
    return delegate_->TranscodeOriginalVideoH264AAC(source, target, width, height,
                                                    megabits_per_second);
  });
}

template <class Host>
base::Result<std::string> MeasuringHost<Host>::Version() {
  return Timed("Platform.Version", [&] { return delegate_->Version(); });
}

// Since the member definitions are in this file, other files can link only against the
// instantiations made here. The header declares the same three as extern; another host interface
// needs a line in both places.
template class MeasuringHost<Platform>;
template class MeasuringHost<IOSPlatform>;
template class MeasuringHost<AndroidPlatform>;

// The prefix names the extension, whereas operations inherited from MeasuringHost keep the
// Platform prefix even on an iOS host.
base::Result<> MeasuringIOSPlatform::CopyLivePhotoVideoToPath(const std::string& reference,
                                                              const std::string& target) {
  return TimedE("IOSPlatform.CopyLivePhotoVideoToPath",
                [&] { return delegate_->CopyLivePhotoVideoToPath(reference, target); });
}

base::Result<> MeasuringIOSPlatform::CopyOriginalToPath(const std::string& reference,
                                                        const std::string& target) {
  return TimedE("IOSPlatform.CopyOriginalToPath",
                [&] { return delegate_->CopyOriginalToPath(reference, target); });
}

base::Result<std::string> MeasuringIOSPlatform::GetMediaAlbums() {
  return Timed("IOSPlatform.GetMediaAlbums", [&] { return delegate_->GetMediaAlbums(); });
}

// Only opening the reader is measured. The host's own reader is handed to the caller without a
// wrapper, so reads from it leave no line.
base::Result<std::unique_ptr<IOSReader>> MeasuringIOSPlatform::GetOriginalIOSMediaReader(
    const std::string& reference) {
  return Timed("IOSPlatform.GetOriginalIOSMediaReader",
               [&] { return delegate_->GetOriginalIOSMediaReader(reference); });
}

base::Result<std::string> MeasuringIOSPlatform::LocalMediaItems(const std::string& cursor) {
  return Timed("IOSPlatform.LocalMediaItems", [&] { return delegate_->LocalMediaItems(cursor); });
}

base::Result<AsyncTaskPtr> MeasuringIOSPlatform::TranscodeLivePhotoVideoH264AAC(
    const std::string& reference, const std::string& target, int megabits_per_second) {
  return Timed("IOSPlatform.TranscodeLivePhotoVideoH264AAC", [&] {
    return delegate_->TranscodeLivePhotoVideoH264AAC(reference, target, megabits_per_second);
  });
}

base::Result<AsyncTaskPtr> MeasuringAndroidPlatform::FetchTranslationModel(
    const std::string& language, bool wifi_only) {
  return Timed("AndroidPlatform.FetchTranslationModel",
               [&] { return delegate_->FetchTranslationModel(language, wifi_only); });
}

base::Result<std::string> MeasuringAndroidPlatform::GetImageEmbedding(const std::string& path) {
  return Timed("AndroidPlatform.GetImageEmbedding",
               [&] { return delegate_->GetImageEmbedding(path); });
}

base::Result<std::string> MeasuringAndroidPlatform::GetMediaBuckets() {
  return Timed("AndroidPlatform.GetMediaBuckets", [&] { return delegate_->GetMediaBuckets(); });
}

base::Result<std::string> MeasuringAndroidPlatform::GetMediaPermission() {
  return Timed("AndroidPlatform.GetMediaPermission",
               [&] { return delegate_->GetMediaPermission(); });
}

// As with the iOS reader, the time ends when the descriptor is obtained; what the caller does with
// it later is not counted.
base::Result<std::unique_ptr<FileDescriptor>> MeasuringAndroidPlatform::GetOriginalFileDescriptor(
    const std::string& reference) {
  return Timed("AndroidPlatform.GetOriginalFileDescriptor",
               [&] { return delegate_->GetOriginalFileDescriptor(reference); });
}

base::Result<std::string> MeasuringAndroidPlatform::GetTextEmbedding(const std::string& text) {
  return Timed("AndroidPlatform.GetTextEmbedding",
               [&] { return delegate_->GetTextEmbedding(text); });
}

base::Result<std::string> MeasuringAndroidPlatform::LocalMediaItems(const std::string& cursor) {
  return Timed("AndroidPlatform.LocalMediaItems",
               [&] { return delegate_->LocalMediaItems(cursor); });
}

base::Result<AsyncTaskPtr> MeasuringAndroidPlatform::TranslateFromEnglish(
    const std::string& text, const std::string& language) {
  return Timed("AndroidPlatform.TranslateFromEnglish",
               [&] { return delegate_->TranslateFromEnglish(text, language); });
}

base::Result<AsyncTaskPtr> MeasuringAndroidPlatform::TranslateToEnglish(
    const std::string& text, const std::string& language) {
  return Timed("AndroidPlatform.TranslateToEnglish",
               [&] { return delegate_->TranslateToEnglish(text, language); });
}

// The choice matters because a caller may reach the mobile operations by casting the decorator: a
// plain MeasuringPlatform over an iOS host would not be an IOSPlatform, and the cast would fail. A
// host that is already decorated is wrapped again, and a timed call through both then logs twice.
std::shared_ptr<Platform> NewMeasuringPlatform(std::shared_ptr<Platform> host, base::Logger logger,
                                               base::Clock& clock) {
  // The cast yields a second shared pointer and leaves `host` as it was, so the next cast and the
  // plain fallback can still use it.
  if (auto ios = std::dynamic_pointer_cast<IOSPlatform>(host)) {
    return std::make_shared<MeasuringIOSPlatform>(std::move(ios), std::move(logger), clock);
  }
  if (auto android = std::dynamic_pointer_cast<AndroidPlatform>(host)) {
    return std::make_shared<MeasuringAndroidPlatform>(std::move(android), std::move(logger), clock);
  }
  return std::make_shared<MeasuringPlatform>(std::move(host), std::move(logger), clock);
}

}  // namespace brendolax::platform
