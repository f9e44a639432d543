/*
 * Works on paths mostly as text; only AbsolutePath, MakeDirectories and IsRegularFile ask the
 * system. RelativePath and AbsolutePath clean their input through utils::CleanPath, while
 * BaseName, FileNameOf, FileType and DirectoryOf cut the text as given. MakeDirectories calls
 * itself on the parent that DirectoryOf finds, so folders are made from the top down.
 */
#include "core/platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "core/base/format.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

namespace {

// The elements of a cleaned path, without its root.
std::vector<std::string_view> Elements(std::string_view cleaned) {
  std::vector<std::string_view> out;
  // The root and the current folder have no elements, so anything relative to them needs no "..".
  if (cleaned == "." || cleaned == "/") return out;
  if (cleaned.front() == '/') cleaned.remove_prefix(1);
  for (size_t start = 0;;) {
    const size_t end = cleaned.find('/', start);
    // For the last element `end` is npos, and substr cuts the length at the end of the text.
    out.push_back(cleaned.substr(start, end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> RelativePath(std::string_view base, std::string_view target) {
  const std::string from = utils::CleanPath(base);
  const std::string to = utils::CleanPath(target);
  if (from == to) return ".";
  if ((from.front() == '/') != (to.front() == '/')) return std::nullopt;
  // The elements are views into `from` and `to`, which must stay alive until the result is built.
  const std::vector<std::string_view> up = Elements(from);
  const std::vector<std::string_view> down = Elements(to);
  size_t shared = 0;
  while (shared < up.size() && shared < down.size() && up[shared] == down[shared]) ++shared;
  // A cleaned path climbs only at its start: what lies above that is unknown.
  if (shared < up.size() && up[shared] == "..") return std::nullopt;
  std::string out;
  // One ".." for each element of the base that is not shared, then the rest of the target: "/a/b"
  // to "/c" shares nothing and gives "../../c".
  for (size_t i = shared; i < up.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = shared; i < down.size(); ++i) {
    if (!out.empty()) out += '/';
    out += down[i];
  }
  return out;
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is returned.
std::string_view FileNameOf(std::string_view path) { return path.substr(path.rfind('/') + 1); }

std::string FileType(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string type(last.substr(dot + 1));
  // tolower is undefined for negative values, which a plain char can hold for bytes above 127.
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type;
}

base::Result<std::string> AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return utils::CleanPath(path);
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means that the buffer was too small, so it is doubled and tried again; other errors
    // are final.
    if (errno != ERANGE) return utils::PathError("getwd", ".", errno);
    buffer.resize(buffer.size() * 2);
  }
  return utils::CleanPath(std::string(buffer.data()) + "/" + std::string(path));
}

// The stat at the top ends the recursion at the deepest entry that exists. If that is not a
// folder, the error names it and not the path first asked for.
base::Result<> MakeDirectories(const std::string& path, mode_t mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return base::Ok();
    return utils::PathError("mkdir", path, ENOTDIR);
  }
  // Cleaning drops a trailing slash first: the parent of "/a/b/" is then "/a", not "/a/b".
  const std::string parent = DirectoryOf(utils::CleanPath(path));
  if (parent != path && parent != "." && parent != "/") BX_TRY(MakeDirectories(parent, mode));
  // EEXIST is accepted because another process may create the folder between the stat and this
  // call.
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    return utils::PathError("mkdir", path, errno);
  }
  return base::Ok();
}

// A missing or unreachable path gives false, like a folder does.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A slash at the front is kept, so "/a" gives "/" and not an empty text.
std::string DirectoryOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace brendolax::platform
