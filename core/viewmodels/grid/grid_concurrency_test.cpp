// The grid's work overlapping on several threads, as a shell and a running sync drive it:
// whatever happens while a reload, a grouping switch or a section reload waits for the
// store ends as it would have without the overlap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/base/format.h"
#include "core/viewmodels/testing/gate.h"
#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using testing::FakeGridLibrary;
using testing::Gate;
using testing::GridHarness;
using testing::kBackground;
using testing::kNewest;

// What the grid shows, in one line: context, grouping, size, every entry with the marks of
// its tile (s selected, l liked, u<icon>/<progress> while not uploaded, t with a
// thumbnail), and the selection.
std::string Shown(GridViewModel& grid) {
  const GridViewSnapshot s = grid.Render();
  std::string out = base::Sprintf("'%s' grouping %d, %d entries:", s.context().query(),
                                  static_cast<int>(s.grouping()), s.totalcount());
  for (const GridEntry& e : s.entries()) {
    out += base::Sprintf(" %d", e.index());
    if (e.has_header()) {
      out += "h";
      continue;
    }
    const InViewItem& t = e.media();
    out += base::Sprintf("=%d", t.id());
    if (t.selected()) out += "s";
    if (t.liked()) out += "l";
    if (t.icon() != UPLOADED)
      out += base::Sprintf("u%d/%d", static_cast<int>(t.icon()), t.uploadprogress());
    if (!t.thumbnailurl().empty()) out += "t";
  }
  MediaIds selected = grid.SelectedIDs();
  std::ranges::sort(selected);
  out += "; selected";
  for (int64_t id : selected) out += base::Sprintf(" %d", id);
  return out;
}

// A timeline of two days of four media (ids 1 to 8, medium 2 liked) and its liked view,
// shown from the top with the delegate set. Its library hook fails every structure read
// while `failing` is set and otherwise passes each call to `hold`, when there is one.
class Fixture {
 public:
  Fixture() {
    media_ = FakeGridLibrary::DaySections({4, 4}, kNewest);
    for (size_t i = 0; i < media_.size(); ++i) media_[i].id = static_cast<int64_t>(i) + 1;
    media_[1].liked = 1;
    Put();
    h.library.SetHook([this](const std::string& call) -> base::Result<> {
      if (failing && call.starts_with("structure")) return base::Error("database is locked");
      return hold ? hold(call) : base::Ok();
    });
    h.grid->SetDelegate(h.delegate);
    h.Listen();
    h.grid->SetInView(0, 9);
  }

  // What the core changes before it asks for a reload: medium 6 goes, and medium 9 comes
  // at the top of the first day.
  void ChangeLibrary() {
    std::erase_if(media_, [](const db::Medium& m) { return m.id == 6; });
    db::Medium added = media_.front();
    added.id = 9;
    added.ts = added.ts->Add(base::minutes(1));
    media_.insert(media_.begin(), added);
    Put();
  }

  // The library first, then the report, as the core does.
  void Like(int64_t id) {
    for (db::Medium& m : media_) {
      if (m.id == id) m.liked = 1;
    }
    Put();
    h.grid->MediaLikeChanged(id, true);
  }

  GridHarness h;
  std::atomic<bool> failing = false;
  // Set before the work it holds starts.
  std::function<base::Result<>(const std::string&)> hold;

 private:
  void Put() {
    h.library.SetMedia(media_);
    std::vector<db::Medium> liked;
    std::ranges::copy_if(media_, std::back_inserter(liked),
                         [](const db::Medium& m) { return m.liked == 1; });
    h.library.SetMedia(liked, std::string(db::kGridQueryLiked));
  }

  std::vector<db::Medium> media_;
};

struct Event {
  std::string name;
  std::function<void(Fixture&)> run;
};

TEST(GridConcurrencyTest, WhatHappensDuringAReloadEndsAsItWouldAfterIt) {
  const std::vector<Event> events = {
      {"the shell sends /maingrid again",
       [](Fixture& f) { f.h.grid->SyncNavigationRoute("/maingrid"); }},
      {"a tap on the filter shown", [](Fixture& f) { f.h.grid->SetFilter(kBackground, ""); }},
      {"a context load that fails",
       [](Fixture& f) {
         f.failing = true;
         f.h.grid->SetFilter(kBackground, "liked");
         f.failing = false;
       }},
      {"a switch to the liked view", [](Fixture& f) { f.h.grid->SetFilter(kBackground, "liked"); }},
      {"a grouping switch",
       [](Fixture& f) { f.h.grid->SetGrouping(kBackground, GRID_GROUPING_MONTH); }},
      {"a selection tap", [](Fixture& f) { f.h.grid->ToggleSelectionByID(3); }},
      {"a like reported", [](Fixture& f) { f.Like(3); }},
      {"a like of a medium the reload brings", [](Fixture& f) { f.Like(9); }},
      {"an upload starting", [](Fixture& f) { f.h.grid->MediaStateUpdated(3, -3); }},
      {"upload progress", [](Fixture& f) { f.h.grid->MediaUploadProgressUpdated(3, 40, 100); }},
      {"a thumbnail arriving",
       [](Fixture& f) {
         f.h.delegate->SetMediaUrl(3, "/t/3");
         f.h.grid->MediaChanged(3);
       }},
  };
  // Where the reload waits: before it reads the sections, or after it read its rows, while
  // it builds the tiles (the thumbnail address of medium 7 comes late among them).
  struct Hold {
    std::string name;
    bool in_tiles;
  };
  for (const Event& event : events) {
    Fixture reference;
    reference.ChangeLibrary();
    reference.h.grid->ReloadGrid();
    event.run(reference);
    const std::string expected = Shown(*reference.h.grid);

    for (const Hold& hold : {Hold{"its sections", false}, Hold{"its tiles", true}}) {
      Fixture f;
      f.ChangeLibrary();
      Gate gate(hold.in_tiles ? "url 7" : "structure");
      if (hold.in_tiles) {
        f.h.delegate->SetMediaUrlHook([&](int64_t id) { (void)gate("url " + std::to_string(id)); });
      } else {
        f.hold = std::ref(gate);
      }
      std::thread reload([&] { f.h.grid->ReloadGrid(); });
      gate.WaitUntilHeld();
      event.run(f);
      gate.Release();
      reload.join();
      EXPECT_EQ(Shown(*f.h.grid), expected)
          << event.name << " while the reload waits in " << hold.name;
    }
  }
}

// A grouping switch or a section reload that a context switch overtakes must not show the
// sections it read for the context left.
TEST(GridConcurrencyTest, SectionsReadForAContextLeftMeanwhileAreNotShown) {
  const std::vector<Event> works = {
      {"a grouping switch",
       [](Fixture& f) { f.h.grid->SetGrouping(kBackground, GRID_GROUPING_MONTH); }},
      {"a section reload", [](Fixture& f) { ASSERT_TRUE(f.h.grid->Initialize(kBackground)); }},
  };
  for (const Event& work : works) {
    Fixture reference;
    work.run(reference);
    reference.h.grid->SetFilter(kBackground, "liked");
    const std::string expected = Shown(*reference.h.grid);

    Fixture f;
    Gate gate("structure");
    f.hold = std::ref(gate);
    std::thread held([&] { work.run(f); });
    gate.WaitUntilHeld();
    f.h.grid->SetFilter(kBackground, "liked");
    gate.Release();
    held.join();
    EXPECT_EQ(Shown(*f.h.grid), expected) << work.name;
  }
}

}  // namespace
}  // namespace brendolax::viewmodels
