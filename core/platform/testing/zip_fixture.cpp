#include "core/platform/testing/zip_fixture.h"

#include <cstdint>
#include <fstream>

namespace brendolax::platform::testing {

namespace {

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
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
  Put16(out, v >> 16);
}

// The fields that the local header and the central directory record share: version
// needed, flags, method (stored), time, date, CRC, both sizes, name length, extra length.
void PutCommon(std::string& out, const ZipEntry& e) {
  Put16(out, 20);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0x21);  // 1980-01-01
  Put32(out, Crc32(e.content));
  Put32(out, static_cast<uint32_t>(e.content.size()));
  Put32(out, e.declared_size.value_or(static_cast<uint32_t>(e.content.size())));
  Put16(out, static_cast<uint32_t>(e.name.size()));
  Put16(out, 0);
}

}  // namespace

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  std::string data;
  std::string directory;
  for (const ZipEntry& e : entries) {
    const auto offset = static_cast<uint32_t>(data.size());
    Put32(data, 0x04034b50);
    PutCommon(data, e);
    data += e.name + e.content;

    Put32(directory, 0x02014b50);
    Put16(directory, 20);  // made by
    PutCommon(directory, e);
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += e.name;
  }
  const auto directory_offset = static_cast<uint32_t>(data.size());
  data += directory;
  Put32(data, 0x06054b50);
  Put16(data, 0);
  Put16(data, 0);
  Put16(data, static_cast<uint32_t>(entries.size()));
  Put16(data, static_cast<uint32_t>(entries.size()));
  Put32(data, static_cast<uint32_t>(directory.size()));
  Put32(data, directory_offset);
  Put16(data, 0);
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace brendolax::platform::testing
