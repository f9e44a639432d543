#include "core/takeout/sidecar_document.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "core/base/unicode.h"

namespace brendolax::takeout {

namespace {

using Json = nlohmann::json;

// What of a value is built: all of it, only some of an object's keys, or nothing.
enum class Keep { kNothing, kAll, kSidecar, kWrapped, kTime, kPosition };

// What is built of the value under `key` of an object built as `parent`.
Keep KeepUnder(Keep parent, std::string_view key) {
  switch (parent) {
    case Keep::kNothing:
      return Keep::kNothing;
    case Keep::kAll:
      return Keep::kAll;
    case Keep::kSidecar:
      if (key == "albumData") return Keep::kWrapped;
      [[fallthrough]];
    case Keep::kWrapped:
      if (key == "photoTakenTime" || key == "creationTime" || key == "date") return Keep::kTime;
      if (key == "geoDataExif") return Keep::kPosition;
      if (key == "description" || key == "favorited") return Keep::kAll;
      return Keep::kNothing;
    case Keep::kTime:
      return key == "timestamp" ? Keep::kAll : Keep::kNothing;
    case Keep::kPosition:
      return key == "latitude" || key == "longitude" ? Keep::kAll : Keep::kNothing;
  }
  return Keep::kNothing;
}

// Receives a parser's events and builds the kept values where a full parse puts them: a
// key given twice keeps its last value, as there. The lower-case members are the events
// of the library's parser.
class KeptParts {
 public:
  bool null() { return Value(nullptr); }
  bool boolean(bool value) { return Value(value); }
  bool number_integer(Json::number_integer_t value) { return Value(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Value(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return Value(value); }
  bool string(std::string& value) { return Value(std::move(value)); }
  bool binary(Json::binary_t& value) { return Value(std::move(value)); }
  bool start_object(size_t) { return Open(Json::object()); }
  bool start_array(size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& key) { return Key(key); }

  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  bool Key(std::string_view key) {
    const Container& object = open_.back();
    next_ = object.value ? KeepUnder(object.keep, key) : Keep::kNothing;
    if (next_ != Keep::kNothing) slot_ = &(*object.value)[std::string(key)];
    return true;
  }

  // A text value, built only where it is kept.
  bool Text(std::string_view text) {
    if (Json* place = Place().first) *place = std::string(text);
    return true;
  }

  // Any other value; a number's type says how the library holds it.
  bool Value(Json value) {
    if (Json* place = Place().first) *place = std::move(value);
    return true;
  }

  Json& Document() { return document_; }
  const std::optional<std::string>& ParseError() const { return error_; }

 private:
  struct Container {
    Json* value;  // nullptr while its value is not built
    Keep keep;
  };

  // Where the next value goes, and what of it is built.
  std::pair<Json*, Keep> Place() {
    if (open_.empty()) return {&document_, Keep::kSidecar};
    Container& parent = open_.back();
    if (!parent.value) return {nullptr, Keep::kNothing};
    if (parent.value->is_array()) {
      parent.value->push_back(nullptr);
      return {&parent.value->back(), Keep::kAll};
    }
    const Keep keep = next_;
    next_ = Keep::kNothing;
    return {keep == Keep::kNothing ? nullptr : slot_, keep};
  }

  bool Open(Json empty) {
    auto [place, keep] = Place();
    if (place) *place = std::move(empty);
    open_.push_back({place, keep});
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  Json document_;
  std::vector<Container> open_;
  Json* slot_ = nullptr;  // the value of the key just read, when it is kept
  Keep next_ = Keep::kNothing;
  std::optional<std::string> error_;
};

// Deeper documents go to the library, whose parser keeps no call per level.
constexpr int kMaxQuickDepth = 32;

// Reads the JSON of a sidecar and hands its events to `parts` as the library's parser
// would. Each step fails on anything it does not take on itself, valid or not: the whole
// text then goes to the library, so a scan that ends well has met only JSON that the
// library reads the same way.
class QuickScan {
 public:
  QuickScan(std::string_view text, KeptParts& parts) : text_(text), parts_(parts) {}

  bool Run() {
    if (!ParseValue(0)) return false;
    SkipSpace();
    return at_ == text_.size();
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  // Whether `c` comes next after white space.
  bool At(char c) {
    SkipSpace();
    return at_ < text_.size() && text_[at_] == c;
  }

  // Takes `c` after white space.
  bool Take(char c) {
    if (!At(c)) return false;
    ++at_;
    return true;
  }

  bool ParseValue(int depth) {
    SkipSpace();
    if (at_ == text_.size()) return false;
    switch (text_[at_]) {
      case '{':
        return ParseObject(depth + 1);
      case '[':
        return ParseArray(depth + 1);
      case '"': {
        const std::optional<std::string_view> text = ParseString();
        return text && parts_.Text(*text);
      }
      case 't':
        return ParseWord("true") && parts_.boolean(true);
      case 'f':
        return ParseWord("false") && parts_.boolean(false);
      case 'n':
        return ParseWord("null") && parts_.null();
      default:
        return ParseNumber();
    }
  }

  bool ParseObject(int depth) {
    if (depth > kMaxQuickDepth) return false;
    ++at_;
    parts_.start_object(0);
    if (!Take('}')) {
      do {
        if (!At('"')) return false;
        const std::optional<std::string_view> key = ParseString();
        if (!key || !Take(':')) return false;
        parts_.Key(*key);
        if (!ParseValue(depth)) return false;
      } while (Take(','));
      if (!Take('}')) return false;
    }
    return parts_.end_object();
  }

  bool ParseArray(int depth) {
    if (depth > kMaxQuickDepth) return false;
    ++at_;
    parts_.start_array(0);
    if (!Take(']')) {
      do {
        if (!ParseValue(depth)) return false;
      } while (Take(','));
      if (!Take(']')) return false;
    }
    return parts_.end_array();
  }

  // The text of the string at the cursor: a view of the input when it has no escape,
  // else the decoded copy. Nothing for an escape "\u", a control byte or invalid UTF-8.
  std::optional<std::string_view> ParseString() {
    const size_t start = ++at_;
    bool escaped = false;
    for (;;) {
      if (at_ == text_.size()) return std::nullopt;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') break;
      if (c < 0x20) return std::nullopt;
      if (c == '\\') {
        if (at_ + 1 == text_.size() || text_[at_ + 1] == 'u') return std::nullopt;
        escaped = true;
        at_ += 2;
      } else if (c >= 0x80) {
        size_t size;
        if (base::DecodeRune(text_, at_, size) == base::kInvalidRune) return std::nullopt;
        at_ += size;
      } else {
        ++at_;
      }
    }
    const std::string_view raw = text_.substr(start, at_++ - start);
    if (!escaped) return raw;
    return Unescaped(raw);
  }

  std::optional<std::string_view> Unescaped(std::string_view raw) {
    buffer_.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        buffer_.push_back(raw[i]);
        continue;
      }
      switch (raw[++i]) {
        case '"':
        case '\\':
        case '/':
          buffer_.push_back(raw[i]);
          break;
        case 'b':
          buffer_.push_back('\b');
          break;
        case 'f':
          buffer_.push_back('\f');
          break;
        case 'n':
          buffer_.push_back('\n');
          break;
        case 'r':
          buffer_.push_back('\r');
          break;
        case 't':
          buffer_.push_back('\t');
          break;
        default:
          return std::nullopt;
      }
    }
    return buffer_;
  }

  bool ParseWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // JSON's number grammar, read as the library reads it: an integer as a signed number
  // when it has a sign, else as an unsigned one; any other as a double.
  bool ParseNumber() {
    const size_t start = at_;
    const auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (negative) ++at_;
    const size_t whole = at_;
    if (digits() == 0 || (text_[whole] == '0' && at_ - whole > 1)) return false;
    bool integer = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return false;
      integer = false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) return false;
      integer = false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (integer && negative) return Number<Json::number_integer_t>(first, last);
    if (integer) return Number<Json::number_unsigned_t>(first, last);
    return Number<Json::number_float_t>(first, last);
  }

  // An out-of-range number goes to the library, which reads some of them as doubles.
  template <class T>
  bool Number(const char* first, const char* last) {
    T value{};
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && parts_.Value(value);
  }

  std::string_view text_;
  size_t at_ = 0;
  KeptParts& parts_;
  std::string buffer_;  // an escaped string's decoded text
};

}  // namespace

base::Result<nlohmann::json> ParseSidecarDocument(std::string_view text) {
  KeptParts parts;
  if (QuickScan(text, parts).Run()) return std::move(parts.Document());
  return ParseSidecarDocumentByLibrary(text);
}

base::Result<nlohmann::json> ParseSidecarDocumentByLibrary(std::string_view text) {
  KeptParts parts;
  if (!Json::sax_parse(text, &parts)) {
    return base::Error(parts.ParseError().value_or("sidecar is no JSON"));
  }
  return std::move(parts.Document());
}

}  // namespace brendolax::takeout
