/*
 * Builds a whole zip archive in memory and writes it to disk in one go. Each entry adds a local
 * header and its content to one string and a directory record to another; the directory is
 * appended once all entries are placed, followed by the end records that point back to it. Names
 * are not compared or changed, so duplicates pass through.
 */
#include "core/platform/testing/zip_fixture.h"

#include <cstdint>
#include <fstream>

namespace brendolax::platform::testing {

namespace {

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
    // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  // The low half goes first, which keeps zip's little-endian order: 0x04034b50 comes out as 50 4b
  // 03 04.
  Put16(out, v >> 16);
}

void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

constexpr uint32_t kWide32 = 0xFFFFFFFF;

// The ZIP64 field of the 64-bit values whose 32-bit places say 0xFFFFFFFF.
std::string Zip64Extra(const std::vector<uint64_t>& values) {
  std::string extra;
  Put16(extra, 1);
  // The length leaves out the four bytes of tag and length: two values give 16, and the field
  // takes 20 bytes.
  Put16(extra, static_cast<uint32_t>(values.size() * 8));
  for (const uint64_t v : values) Put64(extra, v);
  return extra;
}

// The fields that the local header and the central directory record share: version
// needed, flags, method (stored), time, date, CRC, both sizes, name length, extra length.
void PutCommon(std::string& out, const ZipEntry& e, bool zip64, size_t extra_size) {
  Put16(out, zip64 ? 45 : 20);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0x21);  // 1980-01-01
  Put32(out, Crc32(e.content));
  // The stored size comes first and is the real one; only the uncompressed size after it follows
  // declared_size.
  Put32(out, zip64 ? kWide32 : static_cast<uint32_t>(e.content.size()));
  Put32(out, zip64 ? kWide32 : e.declared_size.value_or(static_cast<uint32_t>(e.content.size())));
  Put16(out, static_cast<uint32_t>(e.name.size()));
  Put16(out, static_cast<uint32_t>(extra_size));
}

}  // namespace

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool zip64) {
  std::string data;
  std::string directory;
  for (const ZipEntry& e : entries) {
    // Taken before the local header is added, since the directory must point at its signature.
    // Without ZIP64, an entry "a" holding "hi" takes 30 + 1 + 2 = 33 bytes, so the next offset is
    // 33.
    const uint64_t offset = data.size();
    const uint64_t declared = e.declared_size.value_or(static_cast<uint32_t>(e.content.size()));
    const std::string local_extra = zip64 ? Zip64Extra({declared, e.content.size()}) : "";
    Put32(data, 0x04034b50);
    PutCommon(data, e, zip64, local_extra.size());
    data += e.name + local_extra + e.content;

    const std::string extra = zip64 ? Zip64Extra({declared, e.content.size(), offset}) : "";
    Put32(directory, 0x02014b50);
    Put16(directory, 45);  // made by
    PutCommon(directory, e, zip64, extra.size());
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, zip64 ? kWide32 : static_cast<uint32_t>(offset));
    directory += e.name + extra;
  }
  const uint64_t directory_offset = data.size();
  data += directory;
  if (zip64) {
    const uint64_t record_offset = data.size();
    Put32(data, 0x06064b50);
    // The fields below add up to 2 + 2 + 4 + 4 + 4 × 8 = 44 bytes.
    Put64(data, 44);  // the record's size after this field
    Put16(data, 45);
    Put16(data, 45);
    Put32(data, 0);
    Put32(data, 0);
    Put64(data, entries.size());
    Put64(data, entries.size());
    Put64(data, directory.size());
    Put64(data, directory_offset);
    Put32(data, 0x07064b50);
    Put32(data, 0);
    Put64(data, record_offset);
    Put32(data, 1);
  }
  Put32(data, 0x06054b50);
  Put16(data, 0);
  Put16(data, 0);
  // The all-ones values tell a reader to take the numbers from the ZIP64 record, found through the
  // locator just before this one.
  Put16(data, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put16(data, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put32(data, zip64 ? kWide32 : static_cast<uint32_t>(directory.size()));
  Put32(data, zip64 ? kWide32 : static_cast<uint32_t>(directory_offset));
  Put16(data, 0);
  std::ofstream(path, std::ios::binary)
      .write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace brendolax::platform::testing
