/*
 * Reads the motion-photo flag and the container items out of one XMP packet in a single Expat
 * pass. Expat calls OnStart for each element, and the handlers collect what they find in a
 * ParseState that lives on the stack of ParseMotionPhotoXmpPacket. Only element names and
 * attributes are looked at, not text or nesting. The first failure is kept in the state and stops
 * the parser, and it takes precedence over the error Expat then reports.
 */
#include "core/platform/motion_photo/xmp_packet.h"

#include <expat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/base/format.h"

namespace brendolax::platform {

namespace {

// Expat joins a resolved namespace and a local name with this byte.
constexpr char kNamespaceSeparator = '\x01';

// Both views point into the name handed to Split, so in a handler they must not outlive the
// callback.
struct ExpandedName {
  std::string_view ns;
  std::string_view local;
};

ExpandedName Split(const XML_Char* name) {
  const std::string_view whole(name);
  // Expat gives Camera:MotionPhoto as the namespace URI, the separator byte and MotionPhoto. A
  // name without the separator belongs to no namespace and comes back whole as the local part.
  const size_t sep = whole.find(kNamespaceSeparator);
  if (sep == std::string_view::npos) return {{}, whole};
  return {whole.substr(0, sep), whole.substr(sep + 1)};
}

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// A decimal 64-bit integer, or the reason it is none.
base::Result<int64_t> ParseInt64(std::string_view text) {
  const std::string s(text);
  // Without this check an empty text would pass as 0, since strtoll then stops at the start, which
  // is also the end.
  if (s.empty()) return base::Error("invalid syntax");
  char* end = nullptr;
  // strtoll sets errno only on failure, so a value left by an earlier call would look like an
  // overflow.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // The end must be the end of the whole text: "12x" stops after two of three characters and
  // fails. strtoll skips leading white space by itself, so that is refused separately; callers
  // that allow it trim first.
  if (end != s.c_str() + s.size() || std::isspace(static_cast<unsigned char>(s.front()))) {
    return base::Error("invalid syntax");
  }
  if (errno == ERANGE) return base::Error("value out of range");
  return static_cast<int64_t>(v);
}

// Attributes come as pairs of name and value, ending with a null name.
base::Result<bool> ParseMotionPhotoFlag(const XML_Char** attributes, std::string_view ns) {
  for (const XML_Char** a = attributes; *a; a += 2) {
    const ExpandedName name = Split(a[0]);
    if (name.ns != ns || name.local != "MotionPhoto") continue;
    const std::string_view value = a[1];
    auto number = ParseInt64(Trim(value));
    if (!number)
      return base::Errorf("invalid Camera:MotionPhoto value %q: %w", value, number.error());
    // Any other number, such as 0 or 2, is a valid value that leaves the flag off rather than an
    // error.
    return *number == 1;
  }
  return false;
}

base::Result<MotionPhotoContainerItem> ParseContainerItem(const XML_Char** attributes) {
  MotionPhotoContainerItem item;
  for (const XML_Char** a = attributes; *a; a += 2) {
    const std::string_view local = Split(a[0]).local;
    const std::string_view value = a[1];
    // Attributes of an Item are matched by local name alone, whatever their namespace; unknown
    // ones are passed over.
    if (local == "Semantic") {
      item.semantic = Trim(value);
    } else if (local == "Mime") {
      item.mime = Trim(value);
    } else if (local == "Length") {
      auto number = ParseInt64(Trim(value));
      if (!number) return base::Errorf("invalid Item:Length value %q: %w", value, number.error());
      item.length = *number;
    }
  }
  return item;
}

struct ParseState {
  XML_Parser parser;
  MotionPhotoXmp result;
  std::optional<base::Error> failure;

  // Expat may still deliver a few callbacks after a stop, so a later failure must not replace the
  // first. XML_FALSE makes the stop final rather than a pause.
  void Fail(base::Error e) {
    if (!failure) failure = std::move(e);
    XML_StopParser(parser, XML_FALSE);
  }
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  const ExpandedName element = Split(name);
  // The element's own namespace is not compared; the namespace of the flag attribute decides.
  if (element.local == "Description") {
    auto flag = ParseMotionPhotoFlag(attributes, kMotionPhotoCameraNamespace);
    if (!flag) return state.Fail(flag.error());
    // A packet may hold several Description elements. One with the flag is enough, and a later one
    // without it does not clear it.
    state.result.is_motion_photo = state.result.is_motion_photo || *flag;
  } else if (element.local == "Item" && element.ns == kMotionPhotoContainerNamespace) {
    auto item = ParseContainerItem(attributes);
    if (!item) return state.Fail(item.error());
    state.result.items.push_back(std::move(*item));
  }
}

// An XMP packet has no use for a document type; refusing it keeps entity expansion
// (and its blow-ups) out altogether.
void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<ParseState*>(data)->Fail(base::Error("xmp packet has a document type declaration"));
}

// Entities are declared inside a document type, so OnDoctype has normally failed first and its
// message is the one kept.
void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
              const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<ParseState*>(data)->Fail(base::Error("xmp packet declares an entity"));
}

struct ParserDeleter {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

base::Result<MotionPhotoXmp> ParseMotionPhotoXmpPacket(std::span<const uint8_t> packet) {
  while (!packet.empty() && packet.back() == 0) packet = packet.first(packet.size() - 1);
  // XML_Parse takes the length as an int, so a larger size would be cut by the cast below.
  if (packet.size() > INT_MAX) return base::Error("xmp packet too large");
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
      XML_ParserCreateNS(nullptr, kNamespaceSeparator));
  if (!parser) return base::Error("failed to create xml parser");
  // The handlers reach this object through the user data pointer, so it must stay in place until
  // XML_Parse has returned.
  ParseState state{parser.get(), {}, std::nullopt};
  XML_SetUserData(parser.get(), &state);
  XML_SetStartElementHandler(parser.get(), OnStart);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
  XML_SetEntityDeclHandler(parser.get(), OnEntity);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // The packet goes in as one final buffer, so a document that breaks off, or an empty packet, is
  // an error and not a wait for more.
  const auto status = XML_Parse(parser.get(), reinterpret_cast<const char*>(packet.data()),
                                static_cast<int>(packet.size()), XML_TRUE);
  // Checked ahead of the status: a stopped parser also returns an error status, whose text would
  // only say that parsing was aborted.
  if (state.failure) return *state.failure;
  if (status != XML_STATUS_OK) {
    return base::Errorf("xml error at line %d: %s", XML_GetCurrentLineNumber(parser.get()),
                        XML_ErrorString(XML_GetErrorCode(parser.get())));
  }
  return std::move(state.result);
}

}  // namespace brendolax::platform
