/*
 * Opens zip archives and streams their members. Open reads the whole directory once; look-ups go
 * through an index built on first use, and OpenMember turns a directory entry into a stream that
 * starts at the member's data. Each read then passes through Produced, which keeps the running
 * size and checksum and compares them with the directory at the end. Streams share only the file
 * descriptor, the directory and a small stock of inflaters guarded by a mutex, and keep their own
 * offsets. An inflater belongs to one stream at a time and goes back to the stock on Close.
 */
#include "core/platform/readers/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

#include "core/base/format.h"
#include "core/platform/readers/zip_path.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

namespace {

// Deflate cannot expand a byte into more than about 1032; no member of a photo archive
// comes near it.
constexpr uint64_t kMaxExpansion = 1032;

constexpr uint32_t kLocalSignature = 0x04034b50;
// The fixed part of a local header; the name and the extra field, both of varying length, follow
// it.
constexpr uint64_t kLocalSize = 30;
// Compressed bytes are read this many at a time.
constexpr uint64_t kInputBytes = 64 * 1024;
// Room for the extra fields of a local header when it is read with the bytes after it;
// a larger one only means that fewer of those come with it.
constexpr uint64_t kLocalExtraGuess = 64;
// Inflaters kept for the next members: as many as threads commonly read one archive.
constexpr size_t kIdleInflaters = 8;

// Nanoseconds let a file rewritten in place at the same size be told apart even within one second,
// where the file system records times that finely.
FileIdentity IdentityOfStatus(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                      int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

size_t HashName(std::string_view name) { return std::hash<std::string_view>{}(name); }

}  // namespace

base::Result<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return utils::PathError("stat", path, errno);
  return IdentityOfStatus(st);
}

base::Result<std::unique_ptr<ZipArchive>> ZipArchive::Open(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe; the fstat check
  // below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return utils::PathError("open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Errorf("open %s: not a regular file", path);
  }
  base::Result<ZipDirectory> directory = ReadZipDirectory(fd, static_cast<uint64_t>(st.st_size));
  if (!directory) {
    ::close(fd);
    return base::Errorf("open %s: %s", path, directory.error().Message());
  }
  // From here the archive owns the descriptor and closes it in its destructor; the failures above
  // close it themselves. The constructor is private, so make_unique cannot be used.
  return std::unique_ptr<ZipArchive>(
      new ZipArchive(fd, *std::move(directory), path, IdentityOfStatus(st)));
}

ZipArchive::ZipArchive(int fd, ZipDirectory directory, std::string path, FileIdentity identity)
    : fd_(fd), directory_(std::move(directory)), path_(std::move(path)), identity_(identity) {}

// A raw-deflate inflater (zip members carry no zlib header) and its input buffer.
struct ZipInflater {
  ZipInflater() : input(std::make_unique_for_overwrite<uint8_t[]>(kInputBytes)) {
    // A failed set-up is only recorded here. ReadDeflated reports it as an error, and GiveBack
    // drops such an inflater instead of keeping it.
    ok = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
  }
  ZipInflater(const ZipInflater&) = delete;
  ZipInflater& operator=(const ZipInflater&) = delete;
  ~ZipInflater() {
    if (ok) inflateEnd(&stream);
  }
  z_stream stream{};
  bool ok = false;
  std::unique_ptr<uint8_t[]> input;
};

ZipArchive::~ZipArchive() { ::close(fd_); }

// The lock covers only the look at the stock; a new inflater is allocated after it is released, so
// other threads need not wait for that.
std::unique_ptr<ZipInflater> ZipArchive::TakeInflater() {
  {
    std::lock_guard lock(idle_mu_);
    if (!idle_inflaters_.empty()) {
      std::unique_ptr<ZipInflater> inflater = std::move(idle_inflaters_.back());
      idle_inflaters_.pop_back();
      return inflater;
    }
  }
  return std::make_unique<ZipInflater>();
}

void ZipArchive::GiveBack(std::unique_ptr<ZipInflater> inflater) {
  if (!inflater->ok || inflateReset(&inflater->stream) != Z_OK) return;
  // The reset keeps what was left of the last member's input: none of it is the next's.
  inflater->stream.next_in = nullptr;
  inflater->stream.avail_in = 0;
  std::lock_guard lock(idle_mu_);
  // With the stock full, the inflater is freed when the parameter goes out of scope.
  if (idle_inflaters_.size() < kIdleInflaters) idle_inflaters_.push_back(std::move(inflater));
}

void ZipArchive::BuildIndex() const {
  const auto count = static_cast<uint32_t>(Count());
  // The table has more than twice as many slots as members, rounded up to a power of two so that a
  // mask can replace the modulo: 3 members give bit_ceil(7) = 8 slots and mask 7. Some slot is
  // therefore always free, which is what ends a probe for an unknown name.
  slots_.assign(std::bit_ceil(uint64_t{count} * 2 + 1), 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view name = Name(i);
    for (size_t slot = HashName(name) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0) {
        slots_[slot] = i + 1;
        break;
      }
      if (Name(slots_[slot] - 1) == name) break;  // the first of equal names stays
    }
    if (name.find('\\') != std::string_view::npos) {
      // try_emplace leaves an existing key alone, so here too the first member in directory order
      // wins.
      by_slashed_name_.try_emplace(ZipMemberName(name), i);
    }
  }
}

std::optional<uint64_t> ZipArchive::FindStored(std::string_view name) const {
  // call_once lets several threads make the first look-up at once: one builds, the others wait,
  // and afterwards the tables are only read.
  std::call_once(indexed_, [this] { BuildIndex(); });
  const size_t mask = slots_.size() - 1;
  for (size_t slot = HashName(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (Name(slots_[slot] - 1) == name) return slots_[slot] - 1;
  }
  return std::nullopt;
}

std::optional<uint64_t> ZipArchive::Find(std::string_view name) const {
  // This call must come first even when the name is a slashed one, since it is what builds
  // by_slashed_name_ for the search below.
  if (std::optional<uint64_t> stored = FindStored(name)) return stored;
  if (auto it = by_slashed_name_.find(std::string(name)); it != by_slashed_name_.end()) {
    return it->second;
  }
  return std::nullopt;
}

int64_t ZipArchive::UncompressedSize(uint64_t index) const {
  if (index >= Count()) return 0;
  return static_cast<int64_t>(directory_.entries[index].size);
}

base::Result<int64_t> ZipArchive::CheckedSize(uint64_t index) const {
  if (index >= Count()) return base::Errorf("stat member %d of %s: Invalid argument", index, path_);
  const ZipDirectoryEntry& entry = directory_.entries[index];
  const bool stored = entry.method == kZipStored;
  // Dividing the size avoids the overflow that multiplying the compressed size could bring. The
  // division rounds down, so the bound is slightly loose: 10 compressed bytes may declare up to
  // 11351, since 11351 / 1032 is 10, while 11352 gives 11 and is refused.
  const bool fits = entry.compressed_size <= static_cast<uint64_t>(identity_.size) &&
                    (stored ? entry.size == entry.compressed_size
                            : entry.size / kMaxExpansion <= entry.compressed_size);
  if (!fits || entry.size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return base::Errorf("member %s declares %d bytes in %d compressed bytes of %s",
                        directory_.Name(entry), entry.size, entry.compressed_size, path_);
  }
  return static_cast<int64_t>(entry.size);
}

// Checks what the directory says, then reads the local header to find where the data starts.
// Stored members read just the 30 fixed bytes; deflated ones read into the inflater's own input
// buffer, so bytes that follow the header can be inflated where they lie.
base::Result<std::unique_ptr<ZipMemberStream>> ZipArchive::OpenMember(uint64_t index) {
  if (index >= Count()) return base::Errorf("open member %d in %s: Invalid argument", index, path_);
  const ZipDirectoryEntry& entry = directory_.entries[index];
  const std::string name(directory_.Name(entry));
  const auto failed = [&](std::string_view why) {
    return base::Errorf("open %s in %s: %s", name, path_, why);
  };
  if (entry.flags & kZipEncryptedFlag) return failed("Encryption method not supported");
  if (entry.method != kZipStored && entry.method != kZipDeflated) {
    return failed("Compression method not supported");
  }
  if (entry.method == kZipStored && entry.size != entry.compressed_size) {
    return failed("Zip archive inconsistent");
  }
  const uint64_t room = directory_.data_end - entry.local_header;
  if (room < kLocalSize) return failed("Zip archive inconsistent");
  // A deflated member's local header is read together with what follows it: for a small
  // member (a sidecar) that is the whole of its bytes, in one read.
  std::unique_ptr<ZipInflater> inflater;
  char header[kLocalSize];
  char* read_to = header;
  uint64_t read_size = kLocalSize;
  if (entry.method == kZipDeflated) {
    inflater = TakeInflater();
    read_to = reinterpret_cast<char*>(inflater->input.get());
    // A member with a 10-byte name and 500 compressed bytes asks for 30 + 10 + 64 + 500 = 604
    // bytes, cut to the buffer and to the room before the end of the data.
    read_size = std::min({kInputBytes, room,
                          kLocalSize + entry.name_size + kLocalExtraGuess + entry.compressed_size});
  }
  if (auto read = ReadZipBytes(fd_, entry.local_header, read_to, read_size); !read) {
    return failed(read.error().Message());
  }
  // The lengths of the name and extra field are taken from the local header itself, because its
  // extra field may differ in length from the directory's.
  const uint64_t header_size = kLocalSize + ZipU16(read_to + 26) + ZipU16(read_to + 28);
  const uint64_t data = entry.local_header + header_size;
  // header_size is compared with room first, so the subtraction after it cannot wrap below zero.
  if (ZipU32(read_to) != kLocalSignature || header_size > room ||
      entry.compressed_size > room - header_size) {
    return failed("Zip archive inconsistent");
  }
  uint64_t read_ahead = 0;
  if (inflater && header_size < read_size) {
    // Of the 604 bytes in the example, a 60-byte header leaves 544; the limit to compressed_size
    // takes 500 and keeps the next member's bytes out of the inflater. When the header fills the
    // whole read, nothing is read ahead and ReadDeflated starts at the data offset.
    read_ahead = std::min(read_size - header_size, entry.compressed_size);
    inflater->stream.next_in = inflater->input.get() + header_size;
    inflater->stream.avail_in = static_cast<uInt>(read_ahead);
  }
  return std::unique_ptr<ZipMemberStream>(
      new ZipMemberStream(shared_from_this(), entry, data, read_ahead, name, std::move(inflater)));
}

// Reading goes on after the bytes already in the inflater, so offset_ and unread_ both count them
// as read.
ZipMemberStream::ZipMemberStream(std::shared_ptr<ZipArchive> archive,
                                 const ZipDirectoryEntry& entry, uint64_t data_offset,
                                 uint64_t read_ahead, std::string name,
                                 std::unique_ptr<ZipInflater> inflater)
    : archive_(std::move(archive)),
      entry_(entry),
      name_(std::move(name)),
      offset_(data_offset + read_ahead),
      unread_(entry.compressed_size - read_ahead),
      inflater_(std::move(inflater)) {}

ZipMemberStream::~ZipMemberStream() { (void)Close(); }

base::Result<size_t> ZipMemberStream::Read(std::span<uint8_t> buffer) {
  if (!open_) return base::Errorf("read %s: file already closed", name_);
  // A count of 0 means the end to callers, but an empty buffer gives it too without ending the
  // stream.
  if (ended_ || buffer.empty()) return size_t{0};
  base::Result<size_t> n = inflater_ ? ReadDeflated(buffer) : ReadStored(buffer);
  if (!n) return base::Errorf("read %s: %s", name_, n.error().Message());
  return n;
}

// The final read checks the whole member: 10 bytes read through a 7-byte buffer give 7, then 3,
// and a wrong checksum replaces that second count with an error. An empty member ends on its first
// read.
base::Result<size_t> ZipMemberStream::ReadStored(std::span<uint8_t> buffer) {
  const auto n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), unread_));
  BX_TRY(ReadZipBytes(archive_->fd_, offset_, buffer.data(), n));
  offset_ += n;
  unread_ -= n;
  return Produced(buffer.first(n), unread_ == 0);
}

base::Result<size_t> ZipMemberStream::ReadDeflated(std::span<uint8_t> buffer) {
  ZipInflater& inflater = *inflater_;
  if (!inflater.ok) return base::Error("Internal error");
  z_stream& z = inflater.stream;
  for (;;) {
    // Input is refilled only when inflate has used all of it, since the new bytes overwrite the
    // same buffer.
    if (z.avail_in == 0 && unread_ > 0) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(kInputBytes, unread_));
      BX_TRY(ReadZipBytes(archive_->fd_, offset_, inflater.input.get(), n));
      offset_ += n;
      unread_ -= n;
      z.next_in = inflater.input.get();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = buffer.data();
    // zlib counts output space in a uInt, so a larger buffer is filled only in part by one call.
    z.avail_out =
        static_cast<uInt>(std::min<size_t>(buffer.size(), std::numeric_limits<uInt>::max()));
    const int code = inflate(&z, Z_NO_FLUSH);
    const size_t made = static_cast<size_t>(z.next_out - buffer.data());
    if (code == Z_STREAM_END) return Produced(buffer.first(made), true);
    // Z_BUF_ERROR only says that no progress was possible, for want of input for example, so it is
    // not fatal; the loop refills and tries again.
    if (code != Z_OK && code != Z_BUF_ERROR) return base::Error("Compressed data invalid");
    // Every compressed byte read and the stream still open: the member is cut short.
    if (made == 0 && z.avail_in == 0 && unread_ == 0) return base::Error("Premature end of file");
    // Whatever was produced is returned at once. The loop repeats only while nothing came out, as
    // a count of 0 would look like the end.
    if (made > 0) return Produced(buffer.first(made), false);
  }
}

base::Result<size_t> ZipMemberStream::Produced(std::span<const uint8_t> bytes, bool ended) {
  produced_ += bytes.size();
  // crc32_z takes a size_t length, so a large buffer needs no splitting.
  crc_ = static_cast<uint32_t>(crc32_z(crc_, bytes.data(), bytes.size()));
  // More than the directory declares is refused at once: readers size buffers by it.
  if (produced_ > entry_.size) {
    return base::Error("Zip archive inconsistent: more bytes than the directory declares");
  }
  if (ended) {
    ended_ = true;
    if (produced_ != entry_.size) {
      return base::Error("Zip archive inconsistent: fewer bytes than the directory declares");
    }
    if (crc_ != entry_.crc) return base::Error("CRC error");
  }
  return bytes.size();
}

base::Result<> ZipMemberStream::Close() {
  open_ = false;
  // Moving the inflater out leaves the pointer null, so a second Close, such as the destructor's,
  // gives nothing back twice.
  if (inflater_) archive_->GiveBack(std::move(inflater_));
  return base::Ok();
}

}  // namespace brendolax::platform
