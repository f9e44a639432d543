// The transfer of a medium's sealed files to the stateful fake's object storage, which
// checks every PUT as the service does and opens what it stored.
#include "core/upload/file_transfer.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "core/api/testing/stateful_fake.h"
#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/crypto/hash.h"
#include "core/crypto/seal.h"
#include "core/upload/sealed_source.h"
#include "core/upload/testing/memory_source.h"

namespace brendolax::upload {
namespace {

using api::testing::FakeState;
using api::testing::HeldPuts;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MemorySource;
using ::testing::Not;

const crypto::Bytes kMediumKey(32, 0x5C);

// Bytes that differ from piece to piece, so that pieces sent out of order would show.
std::string Content(size_t size, int seed) {
  std::string content(size, '\0');
  // Seed 1 gives 1, 132, 12 and so on, since 2 * 131 + 1 = 263 and 263 % 251 = 12. The pattern
  // repeats only every 251 bytes, a prime, so pieces cut at powers of two do not line up with it.
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + seed) % 251);
  return content;
}

// Keeps each progress report as {id, uploaded, total} in the order it came and ignores the other
// calls. The mutex is there because transfer workers may report from several threads.
class RecordingObserver : public UploadObserver {
 public:
  void Confirming(int64_t) override {}
  void Error(int64_t, const base::Error&) override {}
  void Processing(int64_t) override {}
  void Uploaded(int64_t) override {}
  void Uploading(int64_t) override {}
  void UploadProgress(int64_t id, int64_t uploaded, int64_t total) override {
    std::lock_guard lock(mu);
    reports.push_back({id, uploaded, total});
  }
  // Returns a copy made under the lock, so a test can look at it while later reports still arrive.
  std::vector<std::vector<int64_t>> Reports() {
    std::lock_guard lock(mu);
    return reports;
  }

 private:
  std::mutex mu;
  std::vector<std::vector<int64_t>> reports;
};

// A transfer wired to the fake storage, with a captured log and a fake clock that records the
// pauses between tries. transfer_ keeps references to client_ and clock_, so both must stay
// declared before it: members are built in that order and destroyed in reverse.
class FileTransferTest : public ::testing::Test {
 protected:
  // A file of `content` announced to the fake under `key`.
  UploadFile File(const std::string& key, std::string content, bool checksum_header = true) {
    // The grant is asked for the sealed length, which is what the PUT sends, not for the length of
    // the plaintext.
    const int64_t size = static_cast<int64_t>(content.size() + crypto::kSealOverhead);
    UploadFile file;
    // The content is captured by copy because the source is opened long after this function has
    // returned.
    file.open_source = [content]() -> base::Result<media::ReadCloserWithSizePtr> {
      return testing::OpenMemory(content);
    };
    file.name = key + ".bin";
    file.url = fake_.With([&](FakeState& s) { return s.storage.Grant(key, size); });
    file.size = size;
    file.use_xxh3_checksum_header = checksum_header;
    file.s3_key = key;
    return file;
  }
  api::testing::StoredObject Stored(const std::string& key) {
    return fake_.With([&](FakeState& s) { return s.storage.objects[key]; });
  }
  std::string Opened(const std::string& key) {
    auto plain = fake_.With([&](FakeState& s) { return s.storage.Open(key, kMediumKey); });
    EXPECT_TRUE(plain) << key << ": " << plain.error().Message();
    // An object that cannot be opened has already failed the expectation; the empty text lets the
    // test go on without reading a missing value.
    return plain ? crypto::ToString(*plain) : "";
  }
  std::string UrlWithoutGrant(const UploadFile& file) {
    // An address without a query comes back whole, since substr takes a find that met nothing as
    // "to the end".
    return file.url.substr(0, file.url.find('?'));
  }

  base::LogCapture log_;
  api::testing::StatefulFake fake_;
  UploadClient client_;
  base::FakeClock clock_;
  FileTransfer transfer_{log_.logger(), client_, clock_};
  base::Context ctx_;
};

// Covers a one-byte file, one of 700 KiB and one that asks for no checksum header, sent by a
// single worker. The checksums are compared with the hash of what the storage holds, so hashing
// the plaintext by mistake would show.
TEST_F(FileTransferTest, SendsEachFileSealedAndReturnsTheChecksumsOfTheSealedBytes) {
  const std::vector<std::string> contents = {Content(1, 1), Content(700 * 1024, 2),
                                             Content(5000, 3)};
  UploadFiles files{
      {File("a", contents[0]), File("b", contents[1]), File("c", contents[2], false)}};
  RecordingObserver observer;
  ItemUploadProgressTracker tracker(7, files.TotalSize(), &observer);

  auto checksums = transfer_.UploadEncrypted(ctx_, files, kMediumKey, 1, &tracker);
  ASSERT_TRUE(checksums) << checksums.error().Message();

  ASSERT_EQ(checksums->size(), 3u);
  for (size_t i = 0; i < files.files.size(); ++i) {
    const std::string& key = files.files[i].s3_key;
    EXPECT_EQ(Opened(key), contents[i]) << key;
    const api::testing::StoredObject stored = Stored(key);
    EXPECT_EQ(checksums->at(key), crypto::Xxh3(crypto::AsBytes(*stored.body))) << key;
    // Only the first two files ask for the header. The third still has its checksum in the
    // returned map, because the confirmation needs it either way.
    EXPECT_EQ(stored.checksum_header,
              i < 2 ? fmt::format("{:x}", checksums->at(key)) : std::string())
        << key;
  }
  EXPECT_EQ(fake_.With([](FakeState& s) { return s.storage.most_in_flight; }), 1);
  const auto reports = observer.Reports();
  ASSERT_FALSE(reports.empty());
  // The total is the sum of the sealed sizes, known to the tracker from the start, so the first
  // report already carries it and the last one reaches it exactly.
  EXPECT_EQ(reports.front(), (std::vector<int64_t>{7, 0, files.TotalSize()}));
  EXPECT_EQ(reports.back(), (std::vector<int64_t>{7, files.TotalSize(), files.TotalSize()}));
}

TEST_F(FileTransferTest, RefusedPutsAreTriedAgainAfterGrowingPauses) {
  struct Case {
    int refusals;
    int puts;
    std::vector<base::Duration> pauses;
    bool sent;
  };
  // Two refusals are followed by a third PUT that succeeds, without a single pause. Five refusals
  // use up all tries and leave three pauses, each 100 ms longer than the one before.
  const Case cases[] = {
      {2, 3, {}, true},
      {5, 5, {base::milliseconds(200), base::milliseconds(300), base::milliseconds(400)}, false},
  };
  for (const Case& c : cases) {
    // Each case has its own clock, so that the pauses of one do not count for the other.
    base::FakeClock clock;
    FileTransfer transfer(log_.logger(), client_, clock);
    fake_.With([&](FakeState& s) {
      // The fake is shared by the cases, so its count of PUTs starts over along with the number to
      // refuse.
      s.storage.puts = 0;
      s.storage.refuse_first_puts = c.refusals;
    });
    const UploadFile file = File("k" + std::to_string(c.refusals), Content(3000, 4));
    std::vector<std::pair<int64_t, int64_t>> progress;
    auto sent = transfer.UploadEncrypted(ctx_, file, kMediumKey, [&](int64_t up, int64_t total) {
      progress.emplace_back(up, total);
    });
    EXPECT_EQ(sent.has_value(), c.sent) << c.refusals;
    EXPECT_EQ(Stored(file.s3_key).puts, c.puts) << c.refusals;
    EXPECT_EQ(clock.Sleeps(), c.pauses) << c.refusals;
    // Every try starts its progress from zero again (and the sealing reported it first).
    EXPECT_EQ(
        std::count(progress.begin(), progress.end(), std::pair<int64_t, int64_t>(0, file.size)),
        c.puts + 1);
    if (!c.sent) {
      // The caller gets the last try's error as Put worded it, with status and reply body, and
      // nothing added about the number of tries.
      EXPECT_EQ(sent.error().Message(),
                "could not upload file to " + UrlWithoutGrant(file) +
                    ": invalid response code: 503: {\"error\":\"service unavailable, try again\"}");
    }
  }
}

TEST_F(FileTransferTest, SuccessIsAStatusFrom200To299) {
  // 299 and 300 sit on either side of the limit. The failing statuses go through all their tries,
  // but the pauses pass on the fake clock and cost no real time.
  for (int status : {200, 201, 204, 299, 300, 404}) {
    fake_.With([&](FakeState& s) { s.storage.success_status = status; });
    // A key of its own per status keeps each PUT apart from the objects stored before it.
    const UploadFile file = File("s" + std::to_string(status), Content(10, 5));
    auto sent = transfer_.UploadEncrypted(ctx_, file, kMediumKey, nullptr);
    EXPECT_EQ(sent.has_value(), status < 300) << status;
  }
}

TEST_F(FileTransferTest, TheMediumsErrorIsTheFirstFailedFileWhileTheOthersStillGo) {
  // The empty file at index 1 fails in the sealing, and the one added at index 3 fails for want of
  // a source. With one worker the files end in list order, so the error must name index 1.
  UploadFiles files{{File("ok1", Content(10, 6)), File("empty", ""), File("ok2", Content(10, 7))}};
  files.files.push_back(File("unset", "x"));
  files.files.back().open_source = nullptr;
  auto sent = transfer_.UploadEncrypted(ctx_, files, kMediumKey, 1, nullptr);
  ASSERT_FALSE(sent);
  EXPECT_EQ(
      sent.error().Message(),
      "error uploading file 1: error encrypting file for upload: must not encrypt empty data");
  // The sealing fails before the first try, so the storage sees no PUT for this file.
  EXPECT_EQ(Stored("empty").puts, 0);
  // This file comes after the failed one in the list: its presence shows that the worker went on.
  EXPECT_EQ(Opened("ok2"), Content(10, 7));

  // The single-file call returns the bare error; the "error uploading file %d" prefix is added
  // only by the call for the whole list.
  auto unset = transfer_.UploadEncrypted(ctx_, files.files[3], kMediumKey, nullptr);
  EXPECT_EQ(unset.error().Message(), "upload source \"unset.bin\" not set");
  UploadFile unopenable = File("closed", "x");
  unopenable.open_source = []() -> base::Result<media::ReadCloserWithSizePtr> {
    return base::Error("open /photos/a.jpg: no such file or directory");
  };
  EXPECT_EQ(transfer_.UploadEncrypted(ctx_, unopenable, kMediumKey, nullptr).error().Message(),
            "could not open upload source: open /photos/a.jpg: no such file or directory");
}

// The source passes for the announced one when opened and is spoiled for a later read. The first
// three cases differ in content only, in one byte more and in one byte less, so neither a check of
// the size nor one of the bytes up to the old end would catch them all.
TEST_F(FileTransferTest, ASourceThatFailsOrChangesAfterSealingIsNotTriedAgain) {
  struct Case {
    std::string name;
    std::function<void(MemorySource&)> spoil;
    std::string error;
    bool changed;  // told as a changed source, which the upload run leaves queued
  };
  const Case cases[] = {
      {"changed", [](MemorySource& s) { s.after_reset = Content(600 * 1024, 99); },
       "upload source changed while it was read", true},
      {"grown", [](MemorySource& s) { s.after_reset = Content(600 * 1024 + 1, 8); },
       "upload source changed while it was read", true},
      {"shrunk", [](MemorySource& s) { s.after_reset = Content(600 * 1024 - 1, 8); },
       "upload source changed while it was read", true},
      {"unreadable", [](MemorySource& s) { s.fail_after = 300 * 1024; },
       "could not read 614400 plaintext bytes: read failed: input/output error", false},
  };
  for (const Case& c : cases) {
    UploadFile file = File(c.name, Content(600 * 1024, 8));
    // Every opening builds a new source and spoils it, so a second opening would fail in the same
    // way and could not hide a retry.
    file.open_source = [&]() -> base::Result<media::ReadCloserWithSizePtr> {
      auto source = std::make_unique<MemorySource>(Content(600 * 1024, 8));
      c.spoil(*source);
      return source;
    };
    base::FakeClock clock;
    FileTransfer transfer(log_.logger(), client_, clock);
    auto sent = transfer.UploadEncrypted(ctx_, file, kMediumKey, nullptr);
    ASSERT_FALSE(sent) << c.name;
    EXPECT_THAT(sent.error().Message(), HasSubstr(c.error)) << c.name;
    // A read error must not pass for a changed source: callers tell the two apart by this error
    // value, not by the text.
    EXPECT_EQ(sent.error().Is(ErrSourceChanged()), c.changed) << c.name;
    // Five failing tries would have left pauses on this clock, as the test of refused PUTs shows.
    EXPECT_TRUE(clock.Sleeps().empty()) << c.name;
    EXPECT_FALSE(Stored(c.name).body) << c.name;
  }
}

TEST_F(FileTransferTest, TheGrantReachesNoLogLineAndNoErrorText) {
  const UploadFile refused = File("refused", Content(10, 9));
  fake_.With([](FakeState& s) { s.storage.success_status = 403; });
  // Everything after the question mark, which is the part that must not leak.
  const std::string grant = refused.url.substr(refused.url.find('?') + 1);
  UploadFile unreachable = refused;
  // Nothing is expected to listen on port 1, so this address fails in the connection, before any
  // status. Together the two files cover both ways in which Put words an error.
  unreachable.url = "http://127.0.0.1:1/storage/refused?" + grant;

  const auto status_error = transfer_.UploadEncrypted(ctx_, refused, kMediumKey, nullptr);
  const auto transport_error = transfer_.UploadEncrypted(ctx_, unreachable, kMediumKey, nullptr);
  ASSERT_FALSE(status_error);
  ASSERT_FALSE(transport_error);
  EXPECT_EQ(transport_error.error().Message(),
            "could not upload file to http://127.0.0.1:1/storage/refused: Couldn't connect to "
            "server: connection refused");
  EXPECT_EQ(refused.String(),
            "UploadFile{Name: refused.bin, Url: " + UrlWithoutGrant(refused) + "}");
  // Shows that the PUT was logged at all; with an empty log the checks below would pass without
  // proving anything.
  EXPECT_THAT(log_.Text(),
              HasSubstr("UPLOAD ->\" url=" + UrlWithoutGrant(refused) + " method=PUT"));
  for (const std::string& text : {status_error.error().Message(), transport_error.error().Message(),
                                  refused.String(), log_.Text()}) {
    EXPECT_THAT(text, Not(HasSubstr(grant))) << text;
    // Even a cut-off query would leave its question mark behind, so this catches a partial leak
    // that the search for the whole grant misses.
    EXPECT_THAT(text, Not(HasSubstr("?"))) << text;
  }
}

TEST_F(FileTransferTest, OnlyHttpIsSpokenAndNoRedirectIsFollowed) {
  UploadFile file = File("moved", Content(10, 10));
  // A 307 asks the client to repeat the same method and body at the new address, so a client that
  // followed it would send the sealed file there.
  fake_.service().SetReply("PUT", "/storage/moved", {307, "", {{"Location", file.url + "&again"}}});
  auto redirected = transfer_.UploadEncrypted(ctx_, file, kMediumKey, nullptr);
  ASSERT_FALSE(redirected);
  EXPECT_THAT(redirected.error().Message(), HasSubstr("invalid response code: 307"));
  EXPECT_EQ(fake_.service().RequestCount(), 5u);  // five tries, none to the new address

  // Other protocols could write where an address points (file://) or leave the machine
  // unencrypted in other ways.
  const std::string local_file =
      ::testing::TempDir() + "upload_protocol_test_" + std::to_string(::getpid());
  for (const std::string& url :
       {std::string("ftp://127.0.0.1:1/storage/x"), "file://" + local_file}) {
    file.url = url;
    auto other = transfer_.UploadEncrypted(ctx_, file, kMediumKey, nullptr);
    ASSERT_FALSE(other) << url;
    // The text shows that the client turned the scheme down itself; a mere failure to connect to
    // port 1 would read differently.
    EXPECT_THAT(other.error().Message(), HasSubstr("Unsupported protocol")) << url;
  }
  EXPECT_FALSE(std::filesystem::exists(local_file));
  // Leaves nothing behind for a later run should the expectation above have failed.
  std::filesystem::remove(local_file);
}

TEST_F(FileTransferTest, AtMostTheConcurrencyOfFilesIsInFlightAndCancellingStopsThem) {
  auto hold = std::make_shared<HeldPuts>();
  fake_.With([&](FakeState& s) { s.storage.hold = hold; });
  UploadFiles files;
  for (int i = 0; i < 5; ++i) files.files.push_back(File("p" + std::to_string(i), Content(99, i)));

  // Filled by the sender thread and read only after its join, so it needs no lock.
  std::optional<base::Result<std::map<std::string, uint64_t>>> sent;
  // The upload needs a thread of its own because it blocks while the storage holds its PUTs, and
  // this thread has to release them.
  std::thread sender(
      [&] { sent = transfer_.UploadEncrypted(ctx_, files, kMediumKey, 2, nullptr); });
  // Returns once two PUTs are held together, which proves that the workers overlap; the count of
  // most in flight below proves that a third never joined them.
  hold->WaitArrived(2);
  hold->Release();
  sender.join();
  ASSERT_TRUE(*sent) << sent->error().Message();
  EXPECT_EQ(sent->value().size(), 5u);
  EXPECT_EQ(fake_.With([](FakeState& s) { return s.storage.most_in_flight; }), 2);

  // A held PUT ends when its context does, and no later file is opened.
  auto held_again = std::make_shared<HeldPuts>();
  fake_.With([&](FakeState& s) { s.storage.hold = held_again; });
  // A plain int is enough: with a concurrency of 1 the calling thread is the only worker, so all
  // sources are opened on it.
  int opened = 0;
  for (UploadFile& file : files.files) {
    file.open_source = [&opened]() -> base::Result<media::ReadCloserWithSizePtr> {
      ++opened;
      return testing::OpenMemory("abc");
    };
    file.size = 31;
  }
  auto cancellable = base::WithCancel(ctx_);
  std::thread canceller([&] {
    // Cancelling waits for the first PUT to arrive, so the context ends in the middle of a
    // transfer and not before it, where no source would have been opened.
    held_again->WaitArrived(1);
    cancellable.cancel();
  });
  auto cancelled = transfer_.UploadEncrypted(cancellable.ctx, files, kMediumKey, 1, nullptr);
  canceller.join();
  held_again->Release();
  ASSERT_FALSE(cancelled);
  // The other four files fail too, on the ended context, but index 0 ended first and its error is
  // the one kept.
  EXPECT_THAT(cancelled.error().Message(),
              HasSubstr("error uploading file 0: could not upload file to"));
  EXPECT_THAT(cancelled.error().Message(), HasSubstr(": context canceled"));
  // Files 1 to 4 are still drawn from the list, but each stops at the context check that comes
  // before its source is opened.
  EXPECT_EQ(opened, 1);
}

// The speeds include 1023, the last whole number below the first unit step, and the checksums one
// that needs all 64 bits, which a narrower or signed conversion would spoil.
TEST(UploadTextsTest, SpeedsChecksumHeadersAndProgressKeys) {
  EXPECT_EQ(FormatSpeed(1536), "1.50 KB/s");
  EXPECT_EQ(FormatSpeed(1023), "1023.00 B/s");
  EXPECT_EQ(FormatSpeed(3 * 1024 * 1024), "3.00 MB/s");
  EXPECT_EQ(FormatSpeed(1.25 * 1024 * 1024 * 1024), "1.25 GB/s");
  EXPECT_EQ(ChecksumXxh3Header(0x00ab, true), "ab");
  EXPECT_EQ(ChecksumXxh3Header(0xfedcba9876543210, true), "fedcba9876543210");
  EXPECT_EQ(ChecksumXxh3Header(0xab, false), "");

  UploadFile file{.name = "n", .url = "https://s/o?sig=g", .progress_key = "p"};
  // The progress key falls back from its own field to the name and then to the address, so a file
  // with neither of the first two still has one to be counted under.
  EXPECT_EQ(file.ProgressKey(), "p");
  file.progress_key.clear();
  EXPECT_EQ(file.ProgressKey(), "n");
  file.name.clear();
  EXPECT_EQ(file.ProgressKey(), "https://s/o?sig=g");
}

TEST(ItemUploadProgressTrackerTest, SumsFilesWithinTheTotalAndReportsOnlyChanges) {
  RecordingObserver observer;
  // A total of 0 means not known yet, so the first report is {3, 0, 0}. Then 10 of "a" and 5 of
  // "b" make 15. With "a" cut to 100 the sum would be 105 and is held at 100, and the negative
  // count for "b" cannot move it from there, so four reports remain.
  ItemUploadProgressTracker learned(3, 0, &observer);
  learned.SetFileProgress("a", 10, 100);   // the total becomes the files' 100
  learned.SetFileProgress("b", 5, 50);     // and stays 100 from then on
  learned.SetFileProgress("b", 5, 50);     // nothing new
  learned.SetFileProgress("a", 500, 100);  // cut to the file's total
  learned.SetFileProgress("b", -4, 50);
  EXPECT_THAT(observer.Reports(),
              ElementsAre(std::vector<int64_t>{3, 0, 0}, std::vector<int64_t>{3, 10, 100},
                          std::vector<int64_t>{3, 15, 100}, std::vector<int64_t>{3, 100, 100}));
  // A tracker without an observer must take progress all the same; the test passes if this call
  // simply returns.
  ItemUploadProgressTracker without_observer(4, 10, nullptr);
  without_observer.SetFileProgress("a", 1, 10);
}

}  // namespace
}  // namespace brendolax::upload
