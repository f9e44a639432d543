/*
 * Sends a medium's files: workers draw them from a shared list, and each file goes through the
 * single-file UploadEncrypted, which opens its source, seals it once and gives Put a newly opened
 * body for every try. Put turns transport errors and refused statuses into errors, which are tried
 * again unless the source failed or the context ended. The workers' results meet under one mutex,
 * as checksums by object key or as the first error.
 */
#include "core/upload/file_transfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/base/format.h"
#include "core/upload/sealed_source.h"
#include "core/utils/number/byte_size.h"
#include "core/utils/run/retry.h"

namespace brendolax::upload {

std::string ChecksumXxh3Header(uint64_t checksum, bool use_header) {
  return use_header ? fmt::format("{:x}", checksum) : std::string();
}

std::string FormatSpeed(double bytes_per_second) {
  constexpr double kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  // The largest unit that fits wins, so 1536 shows as 1.50 KB/s while 1023 stays 1023.00 B/s.
  if (bytes_per_second >= kGiB) return base::Sprintf("%.2f GB/s", bytes_per_second / kGiB);
  if (bytes_per_second >= kMiB) return base::Sprintf("%.2f MB/s", bytes_per_second / kMiB);
  if (bytes_per_second >= kKiB) return base::Sprintf("%.2f KB/s", bytes_per_second / kKiB);
  return base::Sprintf("%.2f B/s", bytes_per_second);
}

FileTransfer::FileTransfer(base::Logger logger, const UploadClient& client, base::Clock& clock)
    : logger_(std::move(logger)), client_(client), clock_(clock) {}

base::Result<> FileTransfer::Put(const base::Context& ctx, base::Reader& body,
                                 const std::string& url, int64_t length,
                                 std::string_view content_type, const std::string& checksum_header,
                                 const ProgressFunc& progress) const {
  // Declared outside the call because the request holds only a pointer to it, which must stay
  // valid until the PUT returns.
  std::optional<CountingReader> counted;
  if (progress) counted.emplace(body, length, progress);
  // The query of the address carries the grant, so the logs and errors below use only this
  // shortened form.
  const std::string shown_url = AddressWithoutQuery(url);
  logger_.Debug("🌐 UPLOAD ->", "url", shown_url, "method", "PUT", "contentLength", length);
  const base::SteadyTime started = clock_.SteadyNow();
  auto reply = client_.Put(ctx, UploadRequest{url, std::string(content_type), checksum_header,
                                              length, counted ? &*counted : &body});
  if (!reply) return base::Errorf("could not upload file to %s: %w", shown_url, reply.error());
  if (reply->status < 200 || reply->status > 299) {
    return base::Errorf("could not upload file to %s: invalid response code: %d: %s", shown_url,
                        reply->status, reply->body);
  }
  const base::Duration elapsed = clock_.SteadyNow() - started;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // A clock that did not advance during the PUT gives a speed of 0 instead of a division by zero.
  logger_.Debug("🌐 UPLOAD <-", "url", shown_url, "method", "PUT", "contentLength",
                utils::FormatBytes(length), "duration", elapsed, "speed",
                FormatSpeed(seconds > 0 ? static_cast<double>(length) / seconds : 0));
  return base::Ok();
}

base::Result<uint64_t> FileTransfer::UploadEncrypted(const base::Context& ctx,
                                                     const UploadFile& file,
                                                     crypto::ByteView medium_key,
                                                     const ProgressFunc& progress) const {
  if (!file.open_source) return base::Errorf("upload source %q not set", file.name);
  // A file whose turn comes after the end of the context is not even opened.
  if (auto err = ctx.Err()) {
    return base::Errorf("could not upload file to %s: %w", AddressWithoutQuery(file.url), *err);
  }
  auto source = file.open_source();
  if (!source) return base::Errorf("could not open upload source: %w", source.error());
  auto sealed = SealedSource::Seal(ctx, *std::move(source), medium_key);
  if (!sealed) return base::Errorf("error encrypting file for upload: %w", sealed.error());
  // The sealed size, not the source's: the request length and the progress totals both count the
  // bytes that are sent.
  const int64_t length = (*sealed)->size();
  const std::string checksum_header =
      ChecksumXxh3Header((*sealed)->checksum(), file.use_xxh3_checksum_header);
  if (progress) progress(0, length);

  // A source that fails or changes fails every later try the same way.
  bool source_failed = false;
  base::Result<> sent = utils::RetryUnlessFinal(
      [&]() -> base::Result<> {
        if (progress) progress(0, length);
        // A failed PUT may have consumed part of its body, so each try opens a new one. The
        // sealing stays outside the loop, and its one checksum serves every try.
        auto body = (*sealed)->Open();
        if (!body) {
          source_failed = true;
          return body.error();
        }
        base::Result<> put =
            Put(ctx, **body, file.url, length, kSealedContentType, checksum_header, progress);
        // A PUT also fails when its body could not be read; asking the body tells that apart from
        // a network or service failure, which is worth another try.
        if (!put && (*body)->Failed()) source_failed = true;
        return put;
      },
      kUploadTries, [&](const base::Error&) { return source_failed || ctx.Done(); }, clock_);
  if (!sent) return sent.error();
  return (*sealed)->checksum();
}

base::Result<std::map<std::string, uint64_t>> FileTransfer::UploadEncrypted(
    const base::Context& ctx, const UploadFiles& files, crypto::ByteView medium_key,
    int concurrency, ItemUploadProgressTracker* tracker) const {
  const std::vector<UploadFile>& list = files.files;
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::map<std::string, uint64_t> checksums;
  std::optional<base::Error> first_error;
  std::exception_ptr failure;

  const auto work = [&] {
    try {
      // The atomic increment hands each index to one worker; a worker ends when it draws one past
      // the list.
      for (size_t i = next++; i < list.size(); i = next++) {
        const UploadFile& file = list[i];
        ProgressFunc progress;
        if (tracker) {
          // The key is held by reference, which works because the list outlives all the workers.
          progress = [tracker, &key = file.ProgressKey()](int64_t uploaded, int64_t total) {
            tracker->SetFileProgress(key, uploaded, total);
          };
        }
        base::Result<uint64_t> sent = UploadEncrypted(ctx, file, medium_key, progress);
        // Taken only after the transfer, so that files go up in parallel and just the bookkeeping
        // is serialized.
        std::lock_guard lock(mu);
        if (!sent && !first_error) {
          first_error = base::Errorf("error uploading file %d: %w", i, sent.error());
        } else if (sent && !file.s3_key.empty()) {
          checksums[file.s3_key] = *sent;
        }
      }
    } catch (...) {
      std::lock_guard lock(mu);
      // An exception leaving a jthread would terminate the program, so the first one is kept for
      // the caller. The worker that threw takes no more files; the others go on.
      if (!failure) failure = std::current_exception();
    }
  };
  // Concurrency 2 with five files gives two workers, a concurrency of 0 still gives one. An empty
  // list gives 0, and the caller's own run below then finds nothing to take.
  const size_t workers = std::min<size_t>(std::max(concurrency, 1), list.size());
  {
    // The threads are joined at the end of this block, which is why the results can be read after
    // it without the lock. The caller is itself a worker, so the loop starts at 1.
    std::vector<std::jthread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
  }
  // A program stop inside a worker reaches the caller once every worker has ended.
  if (failure) std::rethrow_exception(failure);
  // One failed file makes the whole call fail, and the checksums of the files that did go up are
  // dropped.
  if (first_error) return *first_error;
  return checksums;
}

}  // namespace brendolax::upload
