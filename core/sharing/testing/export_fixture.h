// An export over a logged-in library whose media and collections come from the
// stateful fake, as another device of the account uploaded them, with their
// files on the fake's storage. The export's pull is the sync service's own.
//
//   testing::ExportFixture f;
//   const auto album = f.Album("Trips|||Rome");
//   const auto photo = f.Upload("IMG_0001.HEIC", "bytes");
//   f.Member(album, photo);
//   auto report = f.exporter().ExportCtx(f.ctx(), f.target(), f.observer());
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/api/wire_enums.h"
#include "core/app/async_task_observer.h"
#include "core/base/testing/temp_folder.h"
#include "core/i18n/translations.h"
#include "core/sharing/export.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sharing::testing {

// Every call as a line: "total 3", "message IMG.JPG", "finished 1".
class RecordingTaskObserver : public app::AsyncTaskObserver {
 public:
  void SetFinished(int64_t count) override;
  void SetMessage(const std::string& text) override;
  void SetTotal(int64_t count) override;

  std::vector<std::string> calls;
  // Runs on every message, before it is recorded.
  std::function<void()> on_message;
};

// One medium as the fake serves it.
struct Upload {
  std::string name;
  std::string content;
  api::MediaType type = api::MediaType::kPhoto;
  int64_t format = 0;
  api::MediaStatus status = api::MediaStatus::kUploaded;
  std::string video;  // a live photo's video part
};

class ExportFixture {
 public:
  ExportFixture();

  const base::Context& ctx() const { return sync_.ctx(); }
  sync::testing::SyncFixture& sync() { return sync_; }
  api::testing::StatefulFake& fake() { return sync_.fake(); }
  db::Repo& repo() { return sync_.repo(); }
  Exporter& exporter() { return *exporter_; }
  RecordingTaskObserver& observer() { return observer_; }
  // An empty folder inside a folder of its own (root()).
  const std::string& target() const { return target_; }
  const std::string& root() const { return root_.path(); }
  // Whether the export finds an account logged in.
  bool logged_in = true;

  // A collection of the account; its service id.
  api::ID Album(const std::string& name);
  // A medium served with its file; its service id. Pulled by the next export.
  api::ID Serve(const Upload& upload);
  void Member(api::ID album, api::ID medium);
  // Pulls what the fake serves, as the export does first.
  void Pull();
  // The local id of a medium the library has pulled.
  int64_t LocalId(api::ID medium);

  // Every file below `folder` by its path relative to it, each as the file of
  // the media folder it is (a hard link of): "collections/Trips/IMG.JPG" ->
  // "media/123.JPG". A file that is no media file maps to its content.
  std::map<std::string, std::string> Tree(const std::string& folder) const;
  // The plain files the fake serves, by their path in the media folder.
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  sync::testing::SyncFixture sync_;
  i18n::Translations translations_;
  base::testing::TempFolder root_;
  std::string target_;
  RecordingTaskObserver observer_;
  std::unique_ptr<Exporter> exporter_;
  std::map<std::string, std::string> files_;
};

}  // namespace brendolax::sharing::testing
