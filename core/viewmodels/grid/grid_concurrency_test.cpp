// The grid's work overlapping on several threads, as a shell and a running sync drive it:
// whatever happens while a reload, a grouping switch or a section reload waits for the
// store ends as it would have without the overlap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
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

// Changes made while a context load reads the new context's sections come too late for
// that read; the new context shows them all the same.
TEST(GridConcurrencyTest, WhatChangesWhileAContextLoadReadsItsSectionsShowsInTheNewContext) {
  const std::vector<Event> events = {
      {"a like reported", [](Fixture& f) { f.Like(3); }},
      {"a medium added, liked, with its reload",
       [](Fixture& f) {
         f.ChangeLibrary();
         f.Like(9);
         f.h.grid->ReloadGrid();
       }},
  };
  for (const Event& event : events) {
    Fixture reference;
    reference.h.grid->SetFilter(kBackground, "liked");
    event.run(reference);
    const std::string expected = Shown(*reference.h.grid);

    Fixture f;
    bool done = false;
    f.h.library.SetStructureReadHook([&](const db::GridContext& read) {
      if (read.query != db::kGridQueryLiked || std::exchange(done, true)) return;
      event.run(f);
    });
    f.h.grid->SetFilter(kBackground, "liked");
    EXPECT_EQ(Shown(*f.h.grid), expected) << event.name;
  }
}

// Threads that run one operation at a time each, with a library call of its own held:
// the one the operation makes at a given count. Calls of other threads pass. "find" is
// left alone: the grid asks it while it renders, under its lock.
class HeldWorkers {
 public:
  explicit HeldWorkers(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      auto worker = std::make_unique<Worker>();
      worker->thread = std::thread([this, w = worker.get()] { Loop(*w); });
      workers_.push_back(std::move(worker));
    }
  }
  ~HeldWorkers() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
      cv_.notify_all();
    }
    for (auto& worker : workers_) worker->thread.join();
  }

  // Runs `op` on worker `w` with its `at`-th library call (from 0) held; returns once
  // that call is held or `op` has ended.
  void Start(size_t w, int at, std::function<void()> op) {
    Worker& worker = *workers_[w];
    std::unique_lock lock(mu_);
    worker.op = std::move(op);
    worker.at = at;
    worker.calls = 0;
    worker.held = false;
    worker.released = false;
    worker.running = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return worker.held || !worker.running; });
  }

  // Lets worker `w`'s held call go on and waits until its operation has ended.
  void Finish(size_t w) {
    Worker& worker = *workers_[w];
    std::unique_lock lock(mu_);
    worker.released = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return !worker.running; });
  }

  // The library's hook.
  base::Result<> operator()(const std::string& call) {
    if (call.starts_with("find")) return base::Ok();
    std::unique_lock lock(mu_);
    for (auto& w : workers_) {
      Worker& worker = *w;
      if (worker.thread.get_id() != std::this_thread::get_id()) continue;
      if (!worker.running || worker.calls++ != worker.at) return base::Ok();
      worker.held = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return worker.released; });
      return base::Ok();
    }
    return base::Ok();
  }

 private:
  struct Worker {
    std::thread thread;
    std::function<void()> op;
    int at = 0;
    int calls = 0;
    bool held = false;
    bool released = false;
    bool running = false;
  };

  void Loop(Worker& worker) {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || worker.op; });
      if (stop_) return;
      std::function<void()> op = std::move(worker.op);
      worker.op = nullptr;
      lock.unlock();
      op();
      lock.lock();
      worker.running = false;
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
};

using Op = std::pair<std::string, std::function<void()>>;

// One seeded run over a library of three days of three media: steps of two or three
// operations, all but the last started on workers and held at a library call drawn for
// them, the last run meanwhile; then the held ones go on, one after the other, in an
// order drawn too. The library changes before the grid hears of it, as the core does it.
class RandomRun {
 public:
  RandomRun(uint32_t seed, HeldWorkers& workers) : rng_(seed), workers_(workers) {
    media_ = FakeGridLibrary::DaySections({3, 3, 3}, kNewest);
    for (db::Medium& m : media_) m.id = next_id_++;
    Put(h.library);
    h.library.SetHook([this](const std::string& call) -> base::Result<> {
      if (failing_ && call.starts_with("structure")) return base::Error("database is locked");
      return workers_(call);
    });
    h.grid->SetDelegate(h.delegate);
    h.Listen();
  }

  void Step() {
    const size_t count = 2 + Draw(2);
    std::vector<Op> ops;
    for (size_t i = 0; i < count; ++i) ops.push_back(DrawOp());
    for (size_t i = 0; i + 1 < count; ++i) {
      const int at = Draw(4);
      log_ += base::Sprintf("[%s held at call %d] ", ops[i].first, at);
      workers_.Start(i, at, ops[i].second);
    }
    log_ += ops.back().first;
    ops.back().second();
    std::vector<size_t> order(count - 1);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng_);
    for (size_t i : order) workers_.Finish(i);
    log_ += "\n";
  }

  // How the grid differs from a fresh load of the same library in the same context and
  // grouping, with the same thumbnails and upload reports; "" when it does not.
  std::string Compare() {
    const GridViewSnapshot shown = h.grid->Render();
    GridHarness fresh;
    fresh.library.SetSetting("gridGrouping", std::string(h.library.GetGridGrouping(kBackground)));
    Put(fresh.library);
    for (const auto& [id, url] : urls_) fresh.delegate->SetMediaUrl(id, url);
    for (const auto& report : uploads_) report(*fresh.grid);
    fresh.grid->SetDelegate(fresh.delegate);
    fresh.grid->SetContext(kBackground, shown.context().query(), 0);
    fresh.grid->SetInView(0, fresh.grid->Render().totalcount());
    const GridViewSnapshot expected = fresh.grid->Render();

    std::string diff;
    if (shown.grouping() != expected.grouping()) diff += "another grouping; ";
    if (shown.totalcount() != expected.totalcount()) {
      diff += base::Sprintf("%d entries, not %d; ", shown.totalcount(), expected.totalcount());
    }
    std::map<int64_t, const GridEntry*> want;
    for (const GridEntry& e : expected.entries()) want[e.index()] = &e;
    const MediaIds selected_ids = h.grid->SelectedIDs();
    const std::set<int64_t> selected(selected_ids.begin(), selected_ids.end());
    std::set<int64_t> present;
    for (const GridEntry& e : shown.entries()) {
      present.insert(e.index());
      GridEntry got = e;
      if (got.has_media()) {
        if (got.media().selected() != selected.contains(got.media().id())) {
          diff += base::Sprintf("%d: the mark disagrees with the selection; ", e.index());
        }
        got.mutable_media()->set_selected(false);
      }
      auto it = want.find(e.index());
      if (it == want.end()) {
        diff += base::Sprintf("%d: past the end; ", e.index());
      } else if (got.SerializeAsString() != it->second->SerializeAsString()) {
        diff += base::Sprintf("%d: %s, not %s; ", e.index(), got.ShortDebugString(),
                              it->second->ShortDebugString());
      }
    }
    const int64_t last = std::min(shown.visiblerange().end(), shown.totalcount() - 1);
    for (int64_t i = shown.visiblerange().start(); i <= last; ++i) {
      if (!present.contains(i)) diff += base::Sprintf("%d: in view and missing; ", i);
    }
    return diff;
  }

  const std::string& log() const { return log_; }

 private:
  int Draw(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  // The medium `r` stands for, when there is any.
  db::Medium* Pick(uint32_t r) { return media_.empty() ? nullptr : &media_[r % media_.size()]; }

  // A report of a changed flag of the medium `r` stands for, after the library changed.
  Op Flip(std::string name, uint32_t r, int64_t db::Medium::*flag,
          void (GridViewModel::*report)(int64_t, bool)) {
    return {std::move(name), [this, r, flag, report] {
              db::Medium* m = Pick(r);
              if (!m) return;
              m->*flag = m->*flag ? 0 : 1;
              const int64_t id = m->id;
              const bool set = m->*flag;
              Put(h.library);
              (h.grid.get()->*report)(id, set);
            }};
  }

  // A medium removed or added, then the reload the core asks for.
  Op Change(std::string name, std::function<void()> change) {
    return {std::move(name), [this, change = std::move(change)] {
              change();
              std::ranges::sort(media_, std::greater{}, [](const db::Medium& m) { return *m.ts; });
              Put(h.library);
              h.grid->ReloadGrid();
            }};
  }

  Op DrawOp() {
    const uint32_t r = rng_();
    const int a = Draw(12);
    const int b = Draw(12);
    const int64_t id = 1 + a;
    switch (Draw(13)) {
      case 0:
        return {base::Sprintf("tap %d", id), [this, id] { h.grid->ToggleSelectionByID(id); }};
      case 1:
        return {base::Sprintf("tap %d..%d", a, a + b % 4),
                [this, a, b] { h.grid->ToggleSelection(a, a + b % 4); }};
      case 2:
        return Flip("like", r, &db::Medium::liked, &GridViewModel::MediaLikeChanged);
      case 3:
        return Flip("hide", r, &db::Medium::hidden, &GridViewModel::MediaHideChanged);
      case 4:
        return Change("remove", [this, r] {
          if (!media_.empty()) media_.erase(media_.begin() + static_cast<long>(r % media_.size()));
        });
      case 5:
        return Change("add", [this, a, b] {
          db::Medium m = media_.empty() ? db::Medium{} : media_.front();
          m.id = next_id_++;
          m.liked = m.hidden = 0;
          m.ts = kNewest.Add(-base::hours(24) * (a % 3) - base::minutes(b) - base::seconds(m.id));
          media_.push_back(m);
        });
      case 6:
      case 7: {
        const char* filter = a % 2 ? "liked" : "";
        return {base::Sprintf("to '%s'", filter),
                [this, filter] { h.grid->SetFilter(kBackground, filter); }};
      }
      case 8: {
        const char* filter = a % 2 ? "liked" : "";
        return {base::Sprintf("to '%s', failing", filter), [this, filter] {
                  failing_ = true;
                  h.grid->SetFilter(kBackground, filter);
                  failing_ = false;
                }};
      }
      case 9: {
        std::function<void(GridViewModel&)> report;
        if (b % 3 == 2) {
          report = [id, b](GridViewModel& g) { g.MediaUploadProgressUpdated(id, b, 12); };
        } else {
          report = [id, b](GridViewModel& g) { g.MediaStateUpdated(id, b % 3 ? -4 : -3); };
        }
        return {base::Sprintf("upload of %d", id), [this, report] {
                  uploads_.push_back(report);
                  report(*h.grid);
                }};
      }
      case 10:
        return {base::Sprintf("in view %d..%d", a, a + b),
                [this, a, b] { h.grid->SetInView(a, a + b); }};
      case 11:
        return {base::Sprintf("thumbnail of %d", id), [this, id] {
                  urls_[id] = base::Sprintf("/t/%d", id);
                  h.delegate->SetMediaUrl(id, urls_[id]);
                  h.grid->MediaChanged(id);
                }};
      default: {
        const ::GridGrouping grouping = a % 2 ? GRID_GROUPING_MONTH : GRID_GROUPING_DAY;
        return {a % 2 ? "by month" : "by day",
                [this, grouping] { h.grid->SetGrouping(kBackground, grouping); }};
      }
    }
  }

  // The timeline, and the liked view of its liked media.
  void Put(FakeGridLibrary& library) const {
    library.SetMedia(media_);
    std::vector<db::Medium> liked;
    std::ranges::copy_if(media_, std::back_inserter(liked),
                         [](const db::Medium& m) { return m.liked == 1; });
    library.SetMedia(liked, std::string(db::kGridQueryLiked));
  }

  std::mt19937 rng_;
  HeldWorkers& workers_;
  std::atomic<bool> failing_ = false;  // read by the library's hook, so it outlives the grid
  GridHarness h;
  std::vector<db::Medium> media_;  // newest first
  int64_t next_id_ = 1;
  std::map<int64_t, std::string> urls_;
  std::vector<std::function<void(GridViewModel&)>> uploads_;
  std::string log_;
};

TEST(GridConcurrencyTest, RandomInterleavingsEndAsAFreshLoadOfTheSameLibrary) {
  // 2000 interleavings.
  constexpr uint32_t kRuns = 250;
  constexpr int kSteps = 8;
  HeldWorkers workers(2);
  for (uint32_t seed = 1; seed <= kRuns; ++seed) {
    RandomRun run(seed, workers);
    for (int step = 0; step < kSteps; ++step) run.Step();
    ASSERT_EQ(run.Compare(), "") << "seed " << seed << ", steps:\n" << run.log();
  }
}

}  // namespace
}  // namespace brendolax::viewmodels
