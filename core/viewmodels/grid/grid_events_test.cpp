// Every event a shell sends the grid, each once, reaching the operation it names; the
// ones that call the core through the viewer or an album return before their work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/viewmodels/testing/gate.h"
#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using ::testing::Contains;
using testing::FakeGridLibrary;
using testing::GridHarness;
using Snapshot = GridViewSnapshot;
using testing::kBackground;
using testing::kNewest;

// 0:h 1 2 3 4:h 5 6 7, media 1..6, the delegate set and every state kept.
void Show(GridHarness& h) {
  // Two sections of three media give the eight positions above. The same media stand under the
  // timeline, the liked view and album 7, so a change of filter or album keeps the positions and
  // only the context tells the grids apart.
  const std::vector<db::Medium> media = FakeGridLibrary::DaySections({3, 3}, kNewest);
  for (const char* key : {"", "builtin:query_liked"}) h.library.SetMedia(media, key);
  h.library.SetMedia(media, "album 7");
  h.grid->SetDelegate(h.delegate);
  h.Listen();
}

void OpenViewerAt(GridHarness& h, int64_t id) { h.grid->viewer().OpenWithContext(kBackground, id); }

// Builds an event through its setter. The payload is a oneof, so each event carries one member at
// most.
template <class Set>
GridViewEvent Event(Set set) {
  GridViewEvent event;
  set(event);
  return event;
}

TEST(GridEventsTest, EveryEventReachesItsOperation) {
  struct Case {
    std::string name;
    GridViewEvent event;
    // What the grid shows afterwards, or "" for the core operation it asked for.
    std::function<bool(const Snapshot&)> shows;
    // The delegate's record of the expected call, such as "like 2"; empty when the case is judged
    // by the state alone.
    std::string call;
    // True for events that HandleEventWithContext hands to RunInBackground; their effect has to be
    // awaited instead of read on return.
    bool own_thread = false;
    // Brings the grid into the state that the event needs, such as a selection or an open viewer.
    std::function<void(GridHarness&)> setup = [](GridHarness&) {};
  };
  // Position 2 holds medium 2, which is why the calls of the cases that use this end in 2.
  auto select_2 = [](GridHarness& h) { h.grid->ToggleSelection(2, 2); };
  // The size check below compares the number of cases with the field number of dismissShare. It
  // holds while the payload's numbers run from 1 without gaps and dismissShare has the highest, so
  // a new event needs both a case here and a new last member there. Boolean payloads are set to
  // false in several cases because their presence, not their value, triggers the operation.
  const std::vector<Case> cases = {
      {"toggleSelection", Event([](auto& e) {
         // Positions 0..5 include the headers 0 and 4, which cannot be selected, so the four media
         // at 1, 2, 3 and 5 remain.
         e.mutable_toggleselection()->set_start(0);
         e.mutable_toggleselection()->set_end(5);
       }),
       [](const Snapshot& s) { return s.selectedcount() == 4; }},
      {"inViewChanged", Event([](auto& e) {
         e.mutable_inviewchanged()->set_start(5);
         e.mutable_inviewchanged()->set_end(7);
       }),
       [](const Snapshot& s) {
         return s.visiblerange().start() == 5 && s.visiblerange().end() == 7;
       }},
      {"setFilter", Event([](auto& e) { e.set_setfilter("liked"); }),
       [](const Snapshot& s) { return s.context().query() == "builtin:query_liked"; }},
      {"performAction", Event([](auto& e) { e.set_performaction(LIKE); }), nullptr, "like 2", false,
       select_2},
      {"clearSelection", Event([](auto& e) { e.set_clearselection(false); }),
       [](const Snapshot& s) { return s.selectedcount() == 0 && !s.entries(2).media().selected(); },
       "", false, select_2},
      {"setColumnCount", Event([](auto& e) { e.set_setcolumncount(5); }),
       [](const Snapshot& s) { return s.columncount() == 5; }},
      {"openItem", Event([](auto& e) { e.set_openitem(3); }), nullptr, "open 3"},
      {"setGrouping", Event([](auto& e) { e.set_setgrouping(GRID_GROUPING_MONTH); }),
       [](const Snapshot& s) {
         // Both days lie in the same month, so one header is left over the six media: 7 positions
         // instead of 8.
         return s.grouping() == GRID_GROUPING_MONTH && s.totalcount() == 7;
       }},
      {"scrollbarPreviewFraction", Event([](auto& e) { e.set_scrollbarpreviewfraction(0.6); }),
       [](const Snapshot& s) {
         // The fraction 0.6 lands on position 4, the header of the second section, so the label
         // names that section's day.
         return s.scrollbarpreviewindex() == 4 &&
                s.scrollbarpreviewlabel() == "Thursday, 30.05.2024";
       }},
      {"scrollbarCommitFraction", Event([](auto& e) { e.set_scrollbarcommitfraction(1); }),
       [](const Snapshot& s) { return s.pendingscrollindex() == 7 && s.pendingscrollseq() == 2; }},
      {"selectSection", Event([](auto& e) { e.set_selectsection(6); }),
       [](const Snapshot& s) { return s.selectedcount() == 3 && s.entries(5).media().selected(); }},
      {"setContext", Event([](auto& e) { e.mutable_setcontext()->set_collectionid(7); }),
       [](const Snapshot& s) { return s.context().collectionid() == 7; }},
      {"refresh", Event([](auto& e) { e.set_refresh(false); }),
       [](const Snapshot& s) { return s.isrefreshing(); }, "sync"},
      {"openViewer", Event([](auto& e) { e.set_openviewer(3); }),
       [](const Snapshot& s) { return s.viewer().currentpage().mediaid() == 3; }, "", true},
      {"closeViewer", Event([](auto& e) { e.set_closeviewer(false); }),
       [](const Snapshot& s) { return !s.has_viewer() || !s.viewer().has_currentpage(); }, "",
       false, [](GridHarness& h) { OpenViewerAt(h, 3); }},
      {"navigateViewer", Event([](auto& e) { e.set_navigateviewer(6); }),
       [](const Snapshot& s) { return s.viewer().currentpage().mediaid() == 6; }, "", true,
       [](GridHarness& h) { OpenViewerAt(h, 3); }},
      {"viewerPerformAction",
       Event([](auto& e) { e.set_viewerperformaction(VIEWER_ACTION_TOGGLE_LIKE); }), nullptr,
       "like 3", true, [](GridHarness& h) { OpenViewerAt(h, 3); }},
      {"updateViewerTimestamp", Event([](auto& e) { e.set_updateviewertimestamp(1700000000); }),
       nullptr, "timestamp 3 1700000000", true, [](GridHarness& h) { OpenViewerAt(h, 3); }},
      {"updateViewerGPS", Event([](auto& e) {
         // Both coordinates are exact in binary, so the recorded text has no rounding digits.
         e.mutable_updateviewergps()->set_latitude(48.5);
         e.mutable_updateviewergps()->set_longitude(16.25);
       }),
       nullptr, "gps 3 48.5 16.25", true, [](GridHarness& h) { OpenViewerAt(h, 3); }},
      {"addToAlbumResponse", Event([](auto& e) { e.set_addtoalbumresponse(9); }), nullptr,
       "add 9 2", true,
       [&](GridHarness& h) {
         // The response carries only the album. The media come from the selection for which
         // ADD_TO_ALBUM was performed before, here medium 2, hence "add 9 2".
         select_2(h);
         h.grid->PerformAction(ADD_TO_ALBUM);
       }},
      {"dismissShare", Event([](auto& e) { e.set_dismissshare(false); }),
       [](const Snapshot& s) { return s.pendingshare() == 0 && s.selectedcount() == 1; }, "", false,
       [&](GridHarness& h) {
         // Sharing leaves a pending share, and dismissing it must clear that share but keep the
         // selection, so one medium stays selected.
         select_2(h);
         h.grid->PerformAction(SHARE);
       }},
  };
  // One case for each member of the event's payload.
  ASSERT_EQ(cases.size(), static_cast<size_t>(GridViewEvent::kDismissShare));

  for (const Case& c : cases) {
    // A new grid for each case, so that no selection, viewer or context carries over.
    GridHarness h;
    Show(h);
    c.setup(h);
    // Empties the record after the setup, so that a call made there cannot pass for the effect of
    // the event.
    h.delegate->TakeCalls();
    // Counted after the setup as well, so that only a state sent because of the event raises it.
    const size_t states = h.StateCount();
    h.grid->HandleEventWithContext(kBackground, c.event);
    if (c.own_thread) {
      // A background case may need several states before the expected one, so it waits for a match
      // and does not count states.
      if (c.shows) {
        EXPECT_TRUE(h.states.WaitFor(c.shows)) << c.name;
      }
      if (!c.call.empty()) {
        EXPECT_TRUE(h.delegate->WaitForCall(c.call)) << c.name;
      }
      continue;
    }
    // Done before the call returned.
    if (c.shows) {
      // The state must have been sent to the handler, not merely changed inside the grid; Render
      // then shows what it holds now.
      EXPECT_GT(h.StateCount(), states) << c.name;
      EXPECT_TRUE(c.shows(h.grid->Render())) << c.name;
    }
    if (!c.call.empty()) {
      EXPECT_THAT(h.delegate->TakeCalls(), Contains(c.call)) << c.name;
    }
  }
}

TEST(GridEventsTest, AbsentPartsOfAnEventCountAsEmpty) {
  GridHarness h;
  Show(h);
  const size_t states = h.StateCount();
  h.grid->HandleEvent(GridViewEvent());  // no payload
  // Without a payload the event falls to the default branch, which changes nothing and sends no
  // state.
  EXPECT_EQ(h.StateCount(), states);

  // An absent range is position 0 alone, a header: nothing flips, the state comes.
  h.grid->HandleEvent(Event([](auto& e) { e.mutable_toggleselection(); }));
  EXPECT_EQ(h.StateCount(), states + 1);
  EXPECT_EQ(h.LastState().selectedcount(), 0);

  // Puts the grid on album 7 first, so that the empty context has something to undo. Its unset
  // fields read as "" and 0, which is the timeline.
  h.grid->SyncNavigationRoute("/album/7");
  h.grid->HandleEvent(Event([](auto& e) { e.mutable_setcontext(); }));
  EXPECT_EQ(h.grid->Render().context().collectionid(), 0);
  EXPECT_EQ(h.grid->Render().context().query(), "");
}

TEST(GridEventsTest, OpeningTheViewerReturnsBeforeItsWork) {
  GridHarness h;
  Show(h);
  // Holds the viewer's question about medium 3 until the release below.
  testing::Gate item("3");
  h.delegate->SetItemHook([&](int64_t id) { (void)item(std::to_string(id)); });
  // If the event did its work on this thread, this call would wait in the gate, since the release
  // comes only after it returns.
  h.grid->HandleEvent(Event([](auto& e) { e.set_openviewer(3); }));
  item.WaitUntilHeld();  // the event has returned while the viewer asks the core
  EXPECT_FALSE(h.grid->Render().viewer().has_currentpage());
  item.Release();
  EXPECT_TRUE(
      h.states.WaitFor([](const Snapshot& s) { return s.viewer().currentpage().mediaid() == 3; }));
}

}  // namespace
}  // namespace brendolax::viewmodels
