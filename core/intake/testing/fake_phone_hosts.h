// Phone hosts for the intake's tests: an Android host with its media buckets
// and an iOS host with its albums, each answer settable, and the connection
// both report. What the intake never asks of a phone fails as not supported.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/platform/testing/fake_host.h"

namespace brendolax::intake::testing {

template <class Host>
class FakePhoneHostOf : public platform::testing::FakeHostOf<Host> {
 public:
  FakePhoneHostOf(std::string cache_directory, std::string name)
      : platform::testing::FakeHostOf<Host>(std::move(cache_directory), std::move(name)) {}

  void SetConnectionType(std::string type) {
    std::lock_guard lock(mu_);
    connection_ = std::move(type);
  }
  std::string GetConnectionType() override {
    std::lock_guard lock(mu_);
    return connection_;
  }
  base::Result<std::string> LocalMediaItems(const std::string&) override {
    return base::Error("not supported by the fake host");
  }

 protected:
  mutable std::mutex mu_;
  std::string connection_ = "wifi";
};

class FakeAndroidHost final : public FakePhoneHostOf<platform::AndroidPlatform> {
 public:
  explicit FakeAndroidHost(std::string cache_directory)
      : FakePhoneHostOf(std::move(cache_directory), "android") {}

  // The answer of GetMediaBuckets: the names joined by "|||", or a failure.
  void SetBuckets(base::Result<std::string> buckets);
  int bucket_reads() const;

  base::Result<std::string> GetMediaBuckets() override;
  base::Result<platform::AsyncTaskPtr> FetchTranslationModel(const std::string&, bool) override;
  base::Result<std::string> GetImageEmbedding(const std::string&) override;
  base::Result<std::string> GetMediaPermission() override;
  base::Result<std::unique_ptr<platform::FileDescriptor>> GetOriginalFileDescriptor(
      const std::string&) override;
  base::Result<std::string> GetTextEmbedding(const std::string&) override;
  base::Result<platform::AsyncTaskPtr> TranslateFromEnglish(const std::string&,
                                                            const std::string&) override;
  base::Result<platform::AsyncTaskPtr> TranslateToEnglish(const std::string&,
                                                          const std::string&) override;

 private:
  base::Result<std::string> buckets_ = std::string();
  int bucket_reads_ = 0;
};

class FakeIosLibraryHost final : public FakePhoneHostOf<platform::IOSPlatform> {
 public:
  explicit FakeIosLibraryHost(std::string cache_directory)
      : FakePhoneHostOf(std::move(cache_directory), "iOS") {}

  // GetMediaAlbums answers these as an encoded LocalMediaAlbums, or the
  // failure.
  void SetAlbums(base::Result<std::vector<std::string>> albums);

  base::Result<std::string> GetMediaAlbums() override;
  base::Result<> CopyLivePhotoVideoToPath(const std::string&, const std::string&) override;
  base::Result<> CopyOriginalToPath(const std::string&, const std::string&) override;
  base::Result<std::unique_ptr<platform::IOSReader>> GetOriginalIOSMediaReader(
      const std::string&) override;
  bool OcrAvailable() override { return false; }
  base::Result<platform::AsyncTaskPtr> TranscodeLivePhotoVideoH264AAC(const std::string&,
                                                                      const std::string&,
                                                                      int) override;

 private:
  base::Result<std::vector<std::string>> albums_ = std::vector<std::string>();
};

}  // namespace brendolax::intake::testing
