/*
 * Runs real handlers against a temporary folder, a fake clock, a captured log and a stub endpoint.
 * Tests provoke failures directly, through protected boundaries or in a worker pool, then compare
 * three things: the files left in the folder, the requests the stub received and the log text. An
 * event file that is gone should match an accepted request, and one that remains should match a
 * refused, skipped or unfinished attempt. Handlers are locals of the tests, so they end before the
 * fixture they refer to.
 */
#include "core/crash/crash_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/base/fake_clock.h"
#include "core/base/stop.h"
#include "core/base/testing/log_capture.h"
#include "core/crash/event_files.h"
#include "core/crash/testing/endpoint_stub.h"
#include "core/worker/worker_pool.h"

namespace brendolax::crash {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::EndpointStub;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Gives a test its own folder, clock, log and stub. An empty endpoint passed to Make keeps events
// on disk, where a test can read them back.
class CrashHandlerTest : public ::testing::Test {
 protected:
  CrashHandlerTest() {
    std::string root = (fs::path(::testing::TempDir()) / "crash_XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, which is why the template is a writable
    // string.
    root_ = mkdtemp(root.data());
    // Not created here, so that making a handler has to create the folder together with its
    // missing parent.
    dir_ = root_ / "cache" / "crash_logs";
  }
  ~CrashHandlerTest() override { fs::remove_all(root_); }

  // The limit is long enough that an answering stub is never cut off, however slow
  // the machine; only a stub told to hold its answers runs into it.
  std::unique_ptr<CrashHandler> Make(std::string endpoint,
                                     base::Duration limit = std::chrono::seconds(60)) {
    auto made = NewCrashHandler(dir_, std::move(endpoint), "1.5.1", "test-device",
                                {.logger = log_.logger(), .clock = &clock_, .send_timeout = limit});
    EXPECT_TRUE(made) << made.error().Message();
    return std::move(*made);
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename());
    }
    // Directory iteration has no defined order, so the names are sorted to be comparable with a
    // fixed list.
    std::ranges::sort(names);
    return names;
  }

  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name) << text;
  }

  // A file that is no crash event: it must never be sent nor deleted.
  void WriteJunk() const { WriteFile("junk.log", R"({"id":"half an event"})"); }

  // Writes an event captured `minutes` after the clock's start under a chosen name.
  CrashEvent WriteEventAt(const std::string& name, int minutes) const {
    // The id repeats the file name, so ids found in a request can be matched to files. A minute
    // counts 60 seconds: a value of 2 puts the event 120 seconds after the start. The other
    // members stay empty, which still decodes.
    CrashEvent event{.id = name, .timestamp = base::Time::FromUnix(1'767'225'600 + minutes * 60)};
    WriteFile(name, EncodeCrashEvent(event) + "\n");
    return event;
  }

  // Ids in the order of the request body. A body without "events" or an event without "id" throws
  // and so fails the test.
  static std::vector<std::string> SentIds(const testing::ReceivedRequest& request) {
    std::vector<std::string> ids;
    const auto body = nlohmann::json::parse(request.body);
    for (const auto& event : body.at("events")) {
      ids.push_back(event.at("id"));
    }
    return ids;
  }

  CrashEvent OnlyEvent() const {
    const auto pending = ReadPendingEvents(dir_);
    EXPECT_EQ(pending.size(), 1u);
    // EXPECT_EQ does not end the function, so an empty list must be caught here before its first
    // entry is read.
    return pending.empty() ? CrashEvent{} : pending[0].event;
  }

  fs::path root_;
  fs::path dir_;
  // The handler holds a reference to this clock. Time moves when a test advances it, so a
  // timestamp can be compared with Now() exactly.
  base::FakeClock clock_;
  base::LogCapture log_;
  EndpointStub stub_;
};

TEST_F(CrashHandlerTest, AcceptedEventsAreDeletedAndOthersStay) {
  const auto handler = Make(stub_.Url());
  EXPECT_THAT(stub_.Requests(), IsEmpty());  // nothing pending at construction
  WriteJunk();
  WriteFile("notes.txt", "not json at all");

  handler->CaptureCrashWithTrace("first", "stack");
  ASSERT_EQ(stub_.Requests().size(), 1u);
  EXPECT_EQ(SentIds(stub_.Requests()[0]).size(), 1u);
  // Only the delivered event is gone. Neither other file decodes as an event: one lacks most
  // members, the other is not JSON.
  EXPECT_THAT(Files(), ElementsAre("junk.log", "notes.txt"));
  EXPECT_THAT(log_.Text(), HasSubstr("cleanup crashlog at " + dir_.string()));

  handler->CaptureCrashWithTrace("second", "stack");
  ASSERT_EQ(stub_.Requests().size(), 2u);
  // One id again shows that the first event was not sent twice and that the junk file did not slip
  // in.
  EXPECT_EQ(SentIds(stub_.Requests()[1]).size(), 1u);
  EXPECT_THAT(Files(), ElementsAre("junk.log", "notes.txt"));
}

// One way the endpoint can answer, whether the event file should then be gone, and a piece of text
// expected in the log. An empty text means that the log is not checked.
struct AnswerCase {
  std::string name;
  std::function<void(EndpointStub&)> answer;
  bool delivered;
  std::string logged;
  bool held = false;  // the answer never comes: the short limit ends the attempt
};

TEST_F(CrashHandlerTest, EachKindOfAnswerKeepsOrDeletesTheSentFiles) {
  const AnswerCase cases[] = {
      {"no content", [](EndpointStub& s) { s.AnswerWith(204); }, true, ""},
      {"ok", [](EndpointStub& s) { s.AnswerWith(200); }, true, ""},
      {"server error", [](EndpointStub& s) { s.AnswerWith(500); }, false,
       "backend returned status 500"},
      {"redirect", [](EndpointStub& s) { s.RedirectTo("/elsewhere"); }, false,
       "backend returned status 302"},
      {"too slow", [](EndpointStub& s) { s.HoldAnswers(); }, false,
       "failed delivering crash logs: sending crash reports failed: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stub for each case starts its request count at zero.
    EndpointStub stub;
    c.answer(stub);
    // A case that was not delivered leaves its event behind. Without this the next handler would
    // send it at construction and upset the count of one request.
    fs::remove_all(dir_);
    const auto handler =
        c.held ? Make(stub.Url(), std::chrono::milliseconds(100)) : Make(stub.Url());
    WriteJunk();
    handler->CaptureCrashWithTrace(c.name, "stack");

    // One request at most (a redirect is not followed); a held one may not even have
    // arrived when the limit ended the attempt.
    const auto requests = stub.Requests();
    if (!c.held) {
      ASSERT_EQ(requests.size(), 1u);
    }
    ASSERT_LE(requests.size(), 1u);
    for (const auto& request : requests) EXPECT_EQ(request.path, "/api/v1/crash");
    // The junk file always counts as one, so a delivered event leaves one file and a kept event
    // leaves two.
    EXPECT_EQ(Files().size(), c.delivered ? 1u : 2u);
    EXPECT_THAT(Files(), ::testing::Contains("junk.log"));
    if (!c.logged.empty()) {
      EXPECT_THAT(log_.Text(), HasSubstr(c.logged));
    }
  }
}

TEST_F(CrashHandlerTest, KeptEventsGoWithTheNextAttempt) {
  stub_.AnswerWith(503);
  const auto handler = Make(stub_.Url());
  handler->CaptureCrashWithTrace("first", "stack");
  EXPECT_EQ(Files().size(), 1u);

  stub_.AnswerWith(204);
  // Sets the two capture times a second apart, so that the events differ in timestamp as well as
  // in id.
  clock_.Advance(std::chrono::seconds(1));
  handler->CaptureCrashWithTrace("second", "stack");
  const auto requests = stub_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The refused event travels again together with the new one, and the single accepted request
  // clears both files.
  EXPECT_EQ(SentIds(requests[1]).size(), 2u);
  EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(CrashHandlerTest, SendsPendingEventsOldestFirstAtConstruction) {
  // The events are written before any handler exists, so the test has to make the folder itself.
  ASSERT_TRUE(CreatePrivateDirectories(dir_));
  // Names in another order than the capture times B, A, C.
  WriteEventAt("1-B", 2);
  // The name sorts second but the capture time is the earliest. Minutes 2, 1 and 3 must therefore
  // arrive as "2-A", "1-B", "3-C", which sorting by name would not give.
  WriteEventAt("2-A", 1);
  WriteEventAt("3-C", 3);
  WriteJunk();

  const auto handler = Make(stub_.Url());
  const auto requests = stub_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(SentIds(requests[0]), ElementsAre("2-A", "1-B", "3-C"));
  EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/json");
  EXPECT_THAT(Files(), ElementsAre("junk.log"));
  EXPECT_THAT(log_.Text(), HasSubstr("trying to send crash logs: POST " + stub_.Url()));
  // Three events among four files: the junk file is not counted.
  EXPECT_THAT(log_.Text(), HasSubstr("count=3"));
}

TEST_F(CrashHandlerTest, WithoutEndpointOrWithSendingOffEventsWait) {
  const auto handler = Make("");
  handler->CaptureCrashWithTrace("first", "stack");
  EXPECT_THAT(log_.Text(), HasSubstr("not sending crash logs due to missing endpoint"));

  // With the endpoint now set, only the switch below can hold back the second event, so the two
  // reasons are tested apart.
  handler->SetEndpoint(stub_.Url());
  handler->SetSendCrashLogs(false);
  handler->CaptureCrashWithTrace("second", "stack");
  EXPECT_THAT(log_.Text(), HasSubstr("not sending crash logs due to config"));
  EXPECT_THAT(stub_.Requests(), IsEmpty());
  EXPECT_EQ(Files().size(), 2u);

  handler->SetSendCrashLogs(true);
  handler->CaptureCrashWithTrace("third", "stack");
  const auto requests = stub_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The two events held back for different reasons go out with the third in one request.
  EXPECT_EQ(SentIds(requests[0]).size(), 3u);
  EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(CrashHandlerTest, EventHoldsCutMessageAndStackInAPrivateFile) {
  const auto handler = Make("");
  handler->SetContext("accountId", "42");
  // Both texts are longer than their limits, 1500 against 1000 bytes and 20000 against 16384, so
  // both must come back cut.
  handler->CaptureCrashWithTrace(std::string(1500, 'm'), std::string(20000, 's'));

  const CrashEvent event = OnlyEvent();
  EXPECT_EQ(event.message, std::string(1000, 'm'));
  EXPECT_EQ(event.stack_trace, std::string(16384, 's'));
  EXPECT_EQ(event.app_version, "1.5.1");
  EXPECT_EQ(event.device, "test-device");
  EXPECT_EQ(event.runtime, handler->Runtime());
  EXPECT_THAT(event.runtime, ::testing::MatchesRegex(".+-.+: .+"));
  EXPECT_EQ(event.timestamp, clock_.Now());
  EXPECT_EQ(event.context, (std::map<std::string, std::string>{{"accountId", "42"}}));
  // The file name is the capture time in milliseconds, an underscore, the event's id and ".log".
  EXPECT_THAT(Files(),
              ElementsAre(std::to_string(clock_.Now().UnixMilli()) + "_" + event.id + ".log"));

  struct stat file {
  }, folder{};
  ASSERT_EQ(stat((dir_ / Files()[0]).c_str(), &file), 0);
  ASSERT_EQ(stat(dir_.c_str(), &folder), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions. Only the owner may
  // read or write the file, and only the owner may enter the folder.
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  handler->ClearContext();
  // Removes the first event's file, since OnlyEvent expects exactly one. ClearContext leaves files
  // alone and Clear leaves the context alone, so both calls are needed.
  handler->Clear();
  handler->CaptureCrashWithTrace("again", "");
  EXPECT_THAT(OnlyEvent().context, IsEmpty());
}

TEST_F(CrashHandlerTest, SecretsAreCleanedBeforeTheEventIsWritten) {
  const auto handler = Make("");
  handler->SetContext("password", "hunter2");
  handler->SetContext("link", "https://share.example/s/1#opensesame");
  // The header value ends at the comma, so "Bearer tok123" is replaced while ", retry" stays. In
  // the link only the part after "#" goes.
  handler->CaptureCrashWithTrace("request failed: Authorization: Bearer tok123, retry",
                                 "at Open(https://share.example/s/1#opensesame)\n");

  const CrashEvent event = OnlyEvent();
  EXPECT_EQ(event.message, "request failed: Authorization: redacted, retry");
  EXPECT_EQ(event.stack_trace, "at Open(https://share.example/s/1#redacted)\n");
  EXPECT_EQ(event.context.at("password"), "redacted");
  EXPECT_EQ(event.context.at("link"), "https://share.example/s/1#redacted");
  // Searches the raw text of the file, so a secret would also be found in a member that the checks
  // above do not look at.
  std::ifstream in(dir_ / Files()[0]);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  for (const char* secret : {"tok123", "opensesame", "hunter2"}) {
    EXPECT_THAT(text, ::testing::Not(HasSubstr(secret)));
  }
}

TEST_F(CrashHandlerTest, RecoverTakesOverStopsAtBoundaries) {
  const auto handler = Make("");
  // A null pointer means that nothing was caught: the answer is false, and no file or log line
  // appears.
  EXPECT_FALSE(handler->Recover(nullptr));
  EXPECT_EQ(handler->Protect([] { return 7; }), 7);
  EXPECT_THAT(Files(), IsEmpty());
  EXPECT_THAT(log_.Text(), ::testing::Not(HasSubstr("recovering")));

  std::exception_ptr caught;
  try {
    base::StopProgram("boom");
  } catch (...) {
    caught = std::current_exception();
  }
  EXPECT_TRUE(handler->Recover(caught));
  const CrashEvent event = OnlyEvent();
  EXPECT_EQ(event.message, "panic: boom");
  // Recover is called after the catch block has ended and the throwing frames are gone, so a trace
  // that names StopProgram must have been taken at the throw.
  EXPECT_THAT(event.stack_trace, HasSubstr("StopProgram"));
  EXPECT_THAT(log_.Text(), HasSubstr(R"(msg="recovering from panic" err="panic: boom")"));
}

TEST_F(CrashHandlerTest, ProtectedBoundariesReturnEmptyResults) {
  const auto handler = Make("");
  // A boundary that returns a Result answers with an error, so the caller can tell a stopped
  // operation from a finished one.
  const base::Result<int> stopped =
      handler->Protect([]() -> base::Result<int> { base::StopProgram("bad value"); });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Message(), "operation stopped: panic: bad value");
  EXPECT_TRUE(stopped.error().Is(utils::ErrStopped()));
  // A plain int has no place for an error, so the caller gets the empty value 0. The failure shows
  // only in the event and the log.
  EXPECT_EQ(handler->Protect([]() -> int { throw std::runtime_error("lost"); }), 0);
  // A thrown int is no std::exception and carries no text, hence "unknown exception" in the list
  // below.
  handler->Protect([] { throw 42; });

  std::vector<std::string> messages;
  for (const auto& pending : ReadPendingEvents(dir_)) messages.push_back(pending.event.message);
  // The clock stands still, so the three events share one capture time and no order among them can
  // be relied on.
  EXPECT_THAT(messages, ::testing::UnorderedElementsAre("panic: bad value", "panic: lost",
                                                        "panic: unknown exception"));
}

TEST_F(CrashHandlerTest, AFailingPoolTaskBecomesACrashEventAndThePoolGoesOn) {
  // The pool below is never given this handler. The failure reaches it through the hook that the
  // handler installs when it is made.
  const auto handler = Make("");
  auto pool = worker::NewWorkerPool(base::Context::Background(), 1);
  pool->Start();
  // Atomic because a pool thread writes it and the test thread reads it.
  std::atomic<bool> next_ran = false;
  ASSERT_TRUE(pool->Submit([](const base::Context&) { base::StopProgram("bad medium"); }));
  // Submitted after the failing task, it shows that the pool still runs tasks once one has failed.
  ASSERT_TRUE(pool->Submit([&](const base::Context&) { next_ran = true; }));
  pool->Wait();
  EXPECT_TRUE(next_ran);
  const CrashEvent event = OnlyEvent();
  EXPECT_EQ(event.message, "panic: bad medium");
  EXPECT_THAT(event.stack_trace, HasSubstr("StopProgram"));
  EXPECT_THAT(log_.Text(), HasSubstr(R"(msg="recovering from panic" err="panic: bad medium")"));
}

TEST_F(CrashHandlerTest, OnCrashRunsOncePerCaptureAfterSending) {
  const auto handler = Make(stub_.Url());
  std::vector<size_t> requests_seen;
  // Notes how many requests had arrived when the callback ran. The values 1 and 2 show that it
  // runs after the sending and once for each capture, including one that comes through Protect.
  handler->SetOnCrash([&] { requests_seen.push_back(stub_.Requests().size()); });
  handler->CaptureCrashWithTrace("first", "stack");
  handler->Protect([] { base::StopProgram("second"); });
  EXPECT_THAT(requests_seen, ElementsAre(1u, 2u));
}

TEST_F(CrashHandlerTest, CaptureWhileAnotherThreadSendsWaitsForTheNextAttempt) {
  stub_.HoldAnswers();
  const auto handler = Make(stub_.Url());
  // This thread writes its event and then hangs in the request, holding the sending lock until the
  // stub answers. The loop below waits until the request has arrived, so the lock is surely taken
  // before the test goes on.
  std::thread sender([&] { handler->CaptureCrashWithTrace("slow", "stack"); });
  while (stub_.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  clock_.Advance(std::chrono::seconds(1));
  // Returns without waiting for the held request: the event is written, the attempt is skipped,
  // and the stub still has one request.
  handler->CaptureCrashWithTrace("meanwhile", "stack");
  EXPECT_THAT(log_.Text(), HasSubstr("crash reports already being sent, skipping"));
  EXPECT_EQ(stub_.Requests().size(), 1u);
  EXPECT_EQ(Files().size(), 2u);

  // Must come before the join, which would otherwise wait until the sender's 60 second limit ran
  // out.
  stub_.ReleaseAnswers();
  sender.join();
  // The first attempt deletes only what it sent; the later event waits.
  ASSERT_EQ(Files().size(), 1u);
  // The delivered event's file is gone, and the one written during the exchange is still there.
  EXPECT_EQ(OnlyEvent().message, "meanwhile");
}

TEST_F(CrashHandlerTest, FolderThatCannotBeMadeFailsConstruction) {
  // A regular file stands where the path needs a folder, so creating the folder below it must
  // fail.
  std::ofstream(root_ / "file") << "x";
  const fs::path dir = root_ / "file" / "crash_logs";
  const auto made = NewCrashHandler(dir, "", "1.5.1", "test-device", {.logger = log_.logger()});
  ASSERT_FALSE(made);
  // Only the start is compared, because the rest is the text of the underlying error.
  EXPECT_THAT(
      made.error().Message(),
      ::testing::StartsWith("could not create crash logs directory " + dir.string() + ": "));
}

}  // namespace
}  // namespace brendolax::crash
