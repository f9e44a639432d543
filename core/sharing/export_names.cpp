/*
 * Turns stored names of any content into path parts. A collection name is split first and its
 * pieces cleaned afterwards, because cleaning would turn the separators into underscores. Media
 * and video paths are built on the service id instead, once it has passed as digits, and take at
 * most the extension from the stored file name.
 */
#include "core/sharing/export_names.h"

#include <array>

#include "core/base/format.h"

namespace brendolax::sharing {

namespace {

constexpr std::string_view kFolderSeparator = "|||";
// The most digits of a 64-bit service id.
constexpr size_t kMaxIdDigits = 20;

constexpr std::array<bool, 256> ReplacedBytes() {
  std::array<bool, 256> replaced{};
  for (int c = 0; c < 0x20; ++c) replaced[c] = true;
  replaced[0x7f] = true;
  for (const char c : std::string_view("/\\?%*:|\"<>,;=")) {
    // A plain char may be signed, and a byte from 0x80 up would then be a negative index. Those
    // bytes are not marked, so UTF-8 text passes unchanged.
    replaced[static_cast<unsigned char>(c)] = true;
  }
  return replaced;
}
constexpr std::array<bool, 256> kReplaced = ReplacedBytes();

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

}  // namespace

std::string SanitizeDirName(std::string_view name) {
  std::string clean(name);
  for (char& c : clean) {
    if (kReplaced[static_cast<unsigned char>(c)]) c = '_';
  }
  if (clean == "." || clean == "..") return "_";
  return clean;
}

std::vector<std::string> CollectionSegments(std::string_view stored_name) {
  if (stored_name.starts_with(kFolderSeparator)) stored_name.remove_prefix(kFolderSeparator.size());
  std::vector<std::string> segments;
  for (;;) {
    const size_t end = stored_name.find(kFolderSeparator);
    const std::string_view piece = stored_name.substr(0, end);
    // "Trips||||||Rome" has an empty piece between its two separators; it is dropped here, leaving
    // Trips and Rome.
    if (!piece.empty()) segments.push_back(SanitizeDirName(piece));
    if (end == std::string_view::npos) return segments;
    stored_name.remove_prefix(end + kFolderSeparator.size());
  }
}

namespace {

// Where the extension of a stored file name starts, or npos without one.
size_t ExtensionStart(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  const size_t slash = file_name.rfind('/');
  // In "dir.d/photo" the last dot belongs to the folder, so the name has no extension.
  if (slash != std::string_view::npos && slash > dot) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string FileExtension(std::string_view file_name) {
  const size_t start = ExtensionStart(file_name);
  if (start == std::string_view::npos) return "";
  std::string extension(file_name.substr(start));
  for (char& c : extension) {
    if (IsControl(c)) c = '_';
  }
  return extension;
}

std::string SidecarFileName(std::string_view file_name) {
  // Without an extension substr gets npos and keeps the whole name: "scan" gives "scan.MOV". The
  // result is not cleaned; slashes and NUL bytes of the stored name stay in it.
  return std::string(file_name.substr(0, ExtensionStart(file_name))) + ".MOV";
}

base::Result<> CheckDecimalId(std::string_view remote_id) {
  const bool digits = !remote_id.empty() && remote_id.size() <= kMaxIdDigits &&
                      remote_id.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits) return base::Errorf("remote id %q is not a decimal id", remote_id);
  return base::Ok();
}

base::Result<std::string> ExportMediaPath(std::string_view target, std::string_view remote_id,
                                          std::string_view file_name) {
  // The check comes before the path is put together, so an id such as "../../etc/x" never becomes
  // part of one.
  BX_TRY(CheckDecimalId(remote_id));
  return std::string(target) + "/media/" + std::string(remote_id) + FileExtension(file_name);
}

base::Result<std::string> ExportSidecarPath(std::string_view target, std::string_view remote_id) {
  BX_TRY(CheckDecimalId(remote_id));
  return std::string(target) + "/media/" + std::string(remote_id) + ".MOV";
}

}  // namespace brendolax::sharing
