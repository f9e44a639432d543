// The library screens driven through the host with their delegates installed: every
// event of each is taken, reaches the facade and brings back its states, and nothing of
// theirs runs on after release.
#include "core/host/library_delegates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/cache/testing/cache_fixture.h"
#include "core/host/testing/eventually.h"
#include "core/host/testing/fake_delegate_core.h"
#include "core/host/testing/host_fixture.h"
#include "core/host/testing/recording_handler.h"

namespace brendolax::host {
namespace {

using testing::Eventually;

using ::testing::Contains;
using ::testing::HasSubstr;

// Threads of the process now.
size_t ThreadCount() {
  // Linux lists each thread of the process as one entry in this directory. The count is a
  // snapshot, since threads may start or end while it is being read.
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

// core_ is made from the repository and logger of f_, so f_ must stay declared before it. Both
// exist before SetUp runs.
class LibraryDelegatesTest : public ::testing::Test {
 protected:
  // The host is built first because the delegates are installed on the view models it provides.
  void SetUp() override {
    f_.Build();
    InstallLibraryDelegates(f_.models(), core_);
  }
  // Waits for a recorded call, because events are handled on other threads and the call may come
  // after the send returns. The whole recorded line must match, arguments included, and the order
  // of calls plays no part.
  bool Called(const std::string& call) {
    return Eventually([&] {
      const std::vector<std::string> calls = core_->calls().Calls();
      return std::find(calls.begin(), calls.end(), call) != calls.end();
    });
  }

  testing::HostFixture f_;
  cache::testing::TempCacheDir files_;
  std::shared_ptr<testing::FakeDelegateCore> core_ =
      std::make_shared<testing::FakeDelegateCore>(f_.repo(), files_.files(), f_.log().logger());
};

AlbumItemRef CollectionRef(int64_t id) {
  AlbumItemRef ref;
  ref.set_kind(ALBUM_ITEM_KIND_COLLECTION);
  ref.set_collection_id(id);
  return ref;
}

AlbumItemRef FolderRef(std::vector<std::string> path) {
  AlbumItemRef ref;
  ref.set_kind(ALBUM_ITEM_KIND_FOLDER);
  // The segments keep the order of the vector, outermost folder first; the path is taken by value
  // so that they can be moved out.
  for (std::string& s : path) ref.mutable_path()->add_segments(std::move(s));
  return ref;
}

// One event for each field of the message, each with a value that does something.
std::vector<std::string> AlbumEvents() {
  // The size must match the highest index used below. A new event field needs both a larger size
  // and an entry of its own, or the claim that every event is taken no longer holds.
  std::vector<AlbumEvent> e(13);
  e[0].set_refresh(true);
  e[1].mutable_navigate_to_path()->add_segments("Trips");
  e[2].set_navigate_back(true);
  *e[3].mutable_select_item() = CollectionRef(42);
  // Folder "Trips" and collection 42 return in the calls the test waits for, such as
  // MoveCollection 42 "Trips", so these values and the expected lines must change together.
  e[4].set_clear_selection(true);
  e[5].set_set_column_count(3);
  *e[6].mutable_open_item() = CollectionRef(42);
  e[7].mutable_create_folder()->set_name("2025");
  *e[8].mutable_rename_item()->mutable_target() = FolderRef({"Trips"});
  e[8].mutable_rename_item()->set_new_name("Travel");
  *e[9].mutable_delete_item()->mutable_target() = CollectionRef(42);
  *e[10].mutable_move_item()->mutable_target() = CollectionRef(42);
  e[10].mutable_move_item()->mutable_destination_path()->add_segments("Trips");
  e[11].set_set_sort(ALBUM_SORT_NAME);
  e[12].set_invert_sort_order(true);
  std::vector<std::string> wire;
  for (const AlbumEvent& event : e) wire.push_back(testing::Wire(event));
  return wire;
}

std::vector<std::string> GridEvents() {
  // Like the album list, this one has a fixed size that must grow with each new field of the
  // event.
  std::vector<GridViewEvent> e(21);
  e[0].mutable_toggleselection()->set_end(1);
  e[1].mutable_inviewchanged()->set_end(20);
  e[2].set_setfilter("liked");
  e[3].set_performaction(LIKE);
  e[4].set_clearselection(true);
  e[5].set_setcolumncount(4);
  e[6].set_openitem(1);
  e[7].set_setgrouping(GRID_GROUPING_MONTH);
  e[8].set_scrollbarpreviewfraction(0.5);
  e[9].set_scrollbarcommitfraction(0.5);
  e[10].set_selectsection(0);
  e[11].mutable_setcontext()->set_query("");
  e[12].set_refresh(true);
  e[13].set_openviewer(1);
  e[14].set_closeviewer(true);
  e[15].set_navigateviewer(1);
  e[16].set_viewerperformaction(VIEWER_ACTION_TOGGLE_LIKE);
  e[17].set_updateviewertimestamp(1700000000);
  e[18].mutable_updateviewergps()->set_latitude(48.2);
  e[19].set_addtoalbumresponse(0);
  e[20].set_dismissshare(true);
  std::vector<std::string> wire;
  for (const GridViewEvent& event : e) wire.push_back(testing::Wire(event));
  return wire;
}

std::vector<std::string> ViewerEvents() {
  // The GPS event takes its removal form here, while the grid's list sends coordinates, so that
  // both ways through the edit are used.
  std::vector<ViewerEvent> e(10);
  e[0].set_openitem(1);
  e[1].set_close(true);
  e[2].set_navigatetoitem(1);
  e[3].set_performaction(VIEWER_ACTION_TOGGLE_HIDE);
  e[4].set_updatetimestamp(1700000000);
  e[5].mutable_updategps()->set_remove(true);
  e[6].set_dismissshare(true);
  e[7].set_updatedescription("sea");
  e[8].set_requestaddtoalbum(true);
  e[9].set_addtoalbumresponse(0);
  std::vector<std::string> wire;
  for (const ViewerEvent& event : e) wire.push_back(testing::Wire(event));
  return wire;
}

std::vector<std::string> SearchBarEvents() {
  std::vector<SearchBarEvent> e(3);
  e[0].set_texttyped("vienna");
  e[1].set_filterselected(0);
  // Asking for the mutable message is enough to mark the field as present, even though nothing is
  // filled in.
  e[2].mutable_buttonpressed();
  std::vector<std::string> wire;
  for (const SearchBarEvent& event : e) wire.push_back(testing::Wire(event));
  return wire;
}

std::vector<std::string> SearchCategoriesEvents() {
  // The first entry must stay the refresh event, because another test picks it by index 0. The
  // indexer is triggered before it is cancelled, and the screen test waits for the task that the
  // trigger runs.
  std::vector<SearchCategoriesEvent> e(5);
  e[0].set_refresh(true);
  e[1].set_trigger_indexer(true);
  e[2].set_cancel_indexer(true);
  e[3].mutable_navigate_to_category()->set_category_id("person");
  e[4].set_navigate_to_grid("builtin:person:1");
  std::vector<std::string> wire;
  for (const SearchCategoriesEvent& event : e) wire.push_back(testing::Wire(event));
  return wire;
}

std::vector<std::string> SearchCategoryDetailEvents() {
  std::vector<SearchCategoryDetailEvent> e(7);
  e[0].mutable_load_category()->set_category_id("person");
  e[1].set_toggle_selection(4);
  e[2].set_unselect_all(true);
  e[3].set_merge_persons(true);
  e[4].set_navigate_back(true);
  e[5].set_navigate_to_grid("builtin:person:4");
  // Sample 4 is the one the test puts into the fake, and the category sent first is "person", so
  // the new name reaches the facade as "RenamePerson 4 Anna".
  e[6].mutable_update_sample()->set_sample_id(4);
  e[6].mutable_update_sample()->set_new_name("Anna");
  std::vector<std::string> wire;
  for (const SearchCategoryDetailEvent& event : e) wire.push_back(testing::Wire(event));
  return wire;
}

std::vector<std::string> CreateAlbumEvents() {
  // The order counts: other tests take index 1, the "create_normal" event, to create the album
  // "Rome".
  std::vector<std::string> wire;
  for (const char* type : {"reset", "create_normal", "create_shared"}) {
    CreateAlbumEvent event;
    event.set_event_type(type);
    event.set_album_name("Rome");
    wire.push_back(testing::Wire(event));
  }
  return wire;
}

// A shell's handler that only keeps the bytes.
class BytesHandler final : public CallbackHandler {
 public:
  // Counts the messages and drops their content. The counter is atomic because states may arrive
  // on threads other than the test's.
  void Handle(const std::string&) override { ++count_; }
  int count() const { return count_; }

 private:
  std::atomic<int> count_ = 0;
};

// Runs each screen through a full life: acquire, send every event, wait for the calls that are
// certain, release. The thread count at the end then shows whether any screen left work running.
TEST_F(LibraryDelegatesTest, EachScreenTakesEveryEventAndLeavesNoThreadAfterRelease) {
  core_->samples = {{.id = 4, .name = "Anna", .media_id = 2}};
  // The process's timer thread, which the search bar's typing starts, is no screen's.
  (void)base::SystemClock().AfterFunc(std::chrono::hours(1), [] {});
  // The baseline is taken after the timer has been set. Taken earlier, it would miss the timer
  // thread, and the final count could stay above it.
  const size_t threads_before = ThreadCount();
  struct Screen {
    std::string name;
    std::vector<std::string> events;
    // Calls the events make, awaited before the release ends what is still running.
    std::vector<std::string> calls;
  };
  const std::vector<Screen> screens = {
      // Before the album browser leaves the top folder, where new albums go.
      {"create_album", CreateAlbumEvents(), {"CreateCollection Rome"}},
      // Each event runs on a thread of its own, so only the calls that do not depend on
      // the folder shown are certain.
      {"album",
       AlbumEvents(),
       {"RenameFolder \"Trips\" \"Travel\"", "DeleteCollection 42", "MoveCollection 42 \"Trips\""}},
      {"grid", GridEvents(), {}},
      {"viewer", ViewerEvents(), {}},
      {"search_bar", SearchBarEvents(), {}},
      {"search_categories",
       SearchCategoriesEvents(),
       {"GetSearchCategories", "RunTask Run Search Indexer"}},
      {"search_category_detail",
       SearchCategoryDetailEvents(),
       {"GetSearchSamples person", "RenamePerson 4 Anna"}},
  };
  // The screens take turns, each released before the next is acquired, but they share one host and
  // one fake, so calls recorded for earlier screens remain in the list.
  for (const Screen& screen : screens) {
    const auto handler = std::make_shared<BytesHandler>();
    const int64_t id = f_.host().AcquireViewModel(screen.name, "", handler);
    ASSERT_GT(id, 0) << screen.name;
    for (const std::string& event : screen.events) {
      // Success here means only that the host accepted the event; what the event does happens
      // later and is checked through the awaited calls.
      const base::Result<> sent = f_.host().SendEventByID(id, event);
      EXPECT_TRUE(sent) << screen.name << ": " << sent.error().Message();
    }
    // The release would cut off work that is still running, so an expected call might otherwise
    // not be made.
    for (const std::string& call : screen.calls) EXPECT_TRUE(Called(call)) << call;
    f_.host().ReleaseViewModel(id);
  }
  // The counterpart to the successes above: the upload screen refuses what it is sent, which shows
  // that the host does report a refusal.
  const int64_t upload = f_.host().AcquireViewModel("upload", "", std::make_shared<BytesHandler>());
  EXPECT_FALSE(f_.host().SendEventByID(upload, ""));
  f_.host().ReleaseViewModel(upload);

  // Threads may take a moment to wind down after the release, so the count is polled. Fewer than
  // before is fine too, as a thread from the baseline may have ended meanwhile.
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads_before; }))
      << ThreadCount() << " threads, " << threads_before << " before";
}

// Follows three answers of the facade, a folder list, a new id and an error, from the fake through
// the delegates into the states that the shell's handlers receive.
TEST_F(LibraryDelegatesTest, StatesOfTheScreensCarryWhatTheFacadeAnswered) {
  core_->folder_items = {{.is_folder = true, .folder_name = "Trips", .folder_path = "Trips"}};
  const auto album = std::make_shared<testing::RecordingHandler<AlbumState>>();
  const int64_t album_id = f_.host().AcquireViewModel("album", "", album);
  AlbumEvent refresh;
  refresh.set_refresh(true);
  ASSERT_TRUE(f_.host().SendEventByID(album_id, testing::Wire(refresh)));
  // Waits for a state that fits and does not check the first one, since a screen may send others
  // before the answer is in. The stable id is the folder's "Trips" with "folder_" in front.
  EXPECT_TRUE(album->WaitFor([](const AlbumState& s) {
    return s.items_size() == 1 && s.items(0).stable_id() == "folder_Trips";
  }));

  core_->next_collection_id = 77;
  const auto created = std::make_shared<testing::RecordingHandler<CreateAlbumState>>();
  const int64_t create_id = f_.host().AcquireViewModel("create_album", "", created);
  ASSERT_TRUE(f_.host().SendEventByID(create_id, CreateAlbumEvents()[1]));
  EXPECT_TRUE(created->WaitFor([](const CreateAlbumState& s) {
    return s.phase() == CREATE_ALBUM_PHASE_SUCCESS && s.collection_id() == 77;
  }));

  // The error text must reach the state word for word, because the screen shows the message it is
  // given.
  core_->Fail("GetSearchCategories", "requires logged in account");
  const auto categories = std::make_shared<testing::RecordingHandler<SearchCategoriesState>>();
  const int64_t categories_id = f_.host().AcquireViewModel("search_categories", "", categories);
  ASSERT_TRUE(f_.host().SendEventByID(categories_id, SearchCategoriesEvents()[0]));
  EXPECT_TRUE(categories->WaitFor([](const SearchCategoriesState& s) {
    return s.error_message() == "requires logged in account";
  }));
  for (const int64_t id : {album_id, create_id, categories_id}) f_.host().ReleaseViewModel(id);
}

// An exception that left a thread's function would end the whole process through std::terminate,
// so merely getting past this point is part of the check.
TEST_F(LibraryDelegatesTest, AFailureThrownInsideADelegateNeverEndsTheProgram) {
  core_->Throw("GetCollectionsAtPath");
  const auto album = std::make_shared<testing::RecordingHandler<AlbumState>>();
  const int64_t id = f_.host().AcquireViewModel("album", "", album);
  AlbumEvent refresh;
  refresh.set_refresh(true);
  ASSERT_TRUE(f_.host().SendEventByID(id, testing::Wire(refresh)));
  // Makes sure that the throwing call was really reached; otherwise the rest could pass without
  // any exception.
  ASSERT_TRUE(Called("GetCollectionsAtPath \"\""));

  // The host goes on serving the screens.
  const int64_t create = f_.host().AcquireViewModel("create_album", "", nullptr);
  // This screen was acquired without a handler, so its progress is followed through the recorded
  // call and not through a state.
  ASSERT_TRUE(f_.host().SendEventByID(create, CreateAlbumEvents()[1]));
  EXPECT_TRUE(Called("CreateCollection Rome"));
  f_.host().ReleaseViewModel(id);
  f_.host().ReleaseViewModel(create);
}

}  // namespace
}  // namespace brendolax::host
