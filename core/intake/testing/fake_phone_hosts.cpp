/*
 * Answers the intake's questions to a phone from values the test stores. The setters and the two
 * library reads, GetMediaBuckets and GetMediaAlbums, share the mutex inherited from the base
 * class, so a test can change an answer while a run on another thread reads it. The remaining
 * calls defined here fail with one common error.
 */
#include "core/intake/testing/fake_phone_hosts.h"

#include "platform.pb.h"

namespace brendolax::intake::testing {

namespace {

// A bare Error converts to each Result type returned below, so one helper serves them all.
base::Error Unsupported() { return base::Error("not supported by the fake host"); }

}  // namespace

void FakeAndroidHost::SetBuckets(base::Result<std::string> buckets) {
  std::lock_guard lock(mu_);
  buckets_ = std::move(buckets);
}

int FakeAndroidHost::bucket_reads() const {
  std::lock_guard lock(mu_);
  return bucket_reads_;
}

base::Result<std::string> FakeAndroidHost::GetMediaBuckets() {
  std::lock_guard lock(mu_);
  // Counted before the answer is returned, so a read that yields a failure counts too.
  ++bucket_reads_;
  // Returns a copy, so the same answer serves each read until SetBuckets replaces it.
  return buckets_;
}

base::Result<platform::AsyncTaskPtr> FakeAndroidHost::FetchTranslationModel(const std::string&,
                                                                            bool) {
  return Unsupported();
}
base::Result<std::string> FakeAndroidHost::GetImageEmbedding(const std::string&) {
  return Unsupported();
}
base::Result<std::string> FakeAndroidHost::GetMediaPermission() { return Unsupported(); }
base::Result<std::unique_ptr<platform::FileDescriptor>> FakeAndroidHost::GetOriginalFileDescriptor(
    const std::string&) {
  return Unsupported();
}
base::Result<std::string> FakeAndroidHost::GetTextEmbedding(const std::string&) {
  return Unsupported();
}
base::Result<platform::AsyncTaskPtr> FakeAndroidHost::TranslateFromEnglish(const std::string&,
                                                                           const std::string&) {
  return Unsupported();
}
base::Result<platform::AsyncTaskPtr> FakeAndroidHost::TranslateToEnglish(const std::string&,
                                                                         const std::string&) {
  return Unsupported();
}

void FakeIosLibraryHost::SetAlbums(base::Result<std::vector<std::string>> albums) {
  std::lock_guard lock(mu_);
  albums_ = std::move(albums);
}

base::Result<std::string> FakeIosLibraryHost::GetMediaAlbums() {
  std::lock_guard lock(mu_);
  // The stored Result holds a list and the returned one a string, so the error is passed on by
  // itself.
  if (!albums_) return albums_.error();
  ::platform::LocalMediaAlbums message;
  // Albums keep their order, one entry each. An empty list still succeeds, with an empty encoding,
  // and so differs from a stored failure.
  for (const std::string& album : *albums_) message.add_albums(album);
  return message.SerializeAsString();
}

base::Result<> FakeIosLibraryHost::CopyLivePhotoVideoToPath(const std::string&,
                                                            const std::string&) {
  return Unsupported();
}
base::Result<> FakeIosLibraryHost::CopyOriginalToPath(const std::string&, const std::string&) {
  return Unsupported();
}
base::Result<std::unique_ptr<platform::IOSReader>> FakeIosLibraryHost::GetOriginalIOSMediaReader(
    const std::string&) {
  return Unsupported();
}
base::Result<platform::AsyncTaskPtr> FakeIosLibraryHost::TranscodeLivePhotoVideoH264AAC(
    const std::string&, const std::string&, int) {
  return Unsupported();
}

}  // namespace brendolax::intake::testing
