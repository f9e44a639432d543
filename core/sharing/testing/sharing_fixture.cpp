/*
 * Sets up a library for tests by writing rows straight into the repo, where the hub takes no part,
 * and ends the program when one of its checked repo calls fails. The constructor builds the crash
 * handler first, then the hub that refers to it, then attaches the recording observer that writes
 * into the call log.
 */
#include "core/sharing/testing/sharing_fixture.h"

#include "core/base/stop.h"

namespace brendolax::sharing::testing {

namespace {

const base::Context &Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

template <class T>
T Must(base::Result<T> result) {
  // Setup has no way to report an error to the test, so the error's message is the last thing
  // printed before the stop.
  if (!result) base::StopProgram(result.error().Message());
  return std::move(*result);
}

void Must(base::Result<> result) {
  if (!result) base::StopProgram(result.error().Message());
}

// The collections made here all get this one key, so they can't be told apart by it.
db::Bytes Key() { return db::Bytes(32, 7); }

}  // namespace

SharingFixture::SharingFixture()
    : crash_(Must(crash::NewCrashHandler(crash_dir_.path(), "", "1.5.1", "test device",
                                         {.logger = log_.logger()}))),
      hub_(std::make_unique<app::ObserverHub>(repo_ptr(), *translations_, *crash_, log_.logger())) {
  // Done in the body because the call log is declared after the hub and is not yet built while the
  // initializer list runs.
  hub_->RegisterCollectionObserver(
      std::make_shared<app::testing::RecordingCollectionObserver>("obs", calls_));
}

int64_t SharingFixture::Medium(std::optional<std::string> remote_id,
                               std::optional<int64_t> owner_id) {
  if (owner_id) Must(repo().InsertUser(Ctx(), *owner_id, "Una", "Uploader"));
  db::Medium m;
  m.file_name = "photo.jpg";
  m.remote_id = std::move(remote_id);
  m.owner_id = owner_id;
  // Reads the member, as the parameter has been moved from: 1 with a remote id, -5 without.
  m.state = m.remote_id ? 1 : -5;
  m.key = db::Bytes(32, 3);
  m.type = 0;
  return repo_.library().Insert(m);
}

int64_t SharingFixture::Own(const std::string &name) {
  return Must(repo().InsertNewCollection(Ctx(), name, Key(), std::nullopt)).id;
}

int64_t SharingFixture::Synced(const std::string &name, const std::string &remote_id) {
  db::InsertRemoteCollectionParams p{name, remote_id, std::nullopt, Key(), repo_.clock().Now()};
  return Must(repo().InsertRemoteCollection(Ctx(), p)).id;
}

int64_t SharingFixture::Received(const std::string &name, std::optional<int64_t> permission,
                                 int64_t owner) {
  Must(repo().InsertUser(Ctx(), owner, "Olga", "Owner"));
  db::InsertReceivedShareParams p;
  // The counter gives "share-1", then "share-2", so shares of one fixture differ in remote id.
  p.collection = {name, "share-" + std::to_string(next_remote_++), std::nullopt, Key(),
                  repo_.clock().Now()};
  p.owner_id = owner;
  p.permission = permission;
  return Must(repo().InsertReceivedShare(Ctx(), p)).id;
}

void SharingFixture::Member(int64_t collection_id, int64_t media_id) {
  Must(repo().AddMediaToCollection(Ctx(), collection_id, media_id));
}

db::Collection SharingFixture::Row(int64_t id) {
  auto row = repo().GetCollectionById(Ctx(), id);
  if (!row) base::StopProgram("no collection row");
  return row->collection;
}

// Passes on the repo's answer as it is, where Row stops the program on a missing row.
std::optional<db::CollectionMedium> SharingFixture::Membership(int64_t collection_id,
                                                               int64_t media_id) {
  return repo().GetCollectionMedia(Ctx(), collection_id, media_id);
}

}  // namespace brendolax::sharing::testing
