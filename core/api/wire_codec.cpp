#include "core/api/wire_codec.h"

#include <charconv>
#include <optional>

#include "core/api/ascii.h"

namespace brendolax::api::wire::detail {

std::string JsonTypeName(const Json& j) {
  if (j.is_number()) return "number";
  return j.type_name();
}

base::Error TypeError(const Json& j, std::string_view want) {
  return base::Errorf("cannot read JSON %s as %s", JsonTypeName(j), want);
}

double ShortestFloat(float f) {
  // The shortest decimal of the float, read as a double, prints as that same decimal. Both
  // ways without the locale, whose decimal sign may be a comma.
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, f).ptr;
  double shortest = 0;
  std::from_chars(text, end, shortest);
  return shortest;
}

base::Result<> DecodeBytes(const Json& j, Bytes& out) {
  if (!j.is_string()) return TypeError(j, "Base64 text");
  auto bytes = crypto::Base64Decode(j.get_ref<const std::string&>());
  if (!bytes) return bytes.error();
  out = *std::move(bytes);
  return base::Ok();
}

base::Result<> DecodeTime(const Json& j, base::Time& out) {
  if (!j.is_string()) return TypeError(j, "RFC 3339 text");
  out = BX_TRY(base::Time::ParseRFC3339(j.get_ref<const std::string&>()));
  return base::Ok();
}

const Json* FindMember(const Json::object_t& object, std::string_view key) {
  if (auto it = object.find(key); it != object.end()) return &it->second;
  for (const auto& [name, value] : object) {
    if (EqualFold(name, key)) return &value;
  }
  return nullptr;
}

const Reads* ReadsAll() {
  static const Reads all;
  return &all;
}

}  // namespace brendolax::api::wire::detail

namespace brendolax::api::wire {

namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// What a member of a record reads: its field's reads; nothing (skipped) for a key no
// field has; the whole value when fields of different reads match it in some case.
const Reads* MemberReads(const Reads& record, std::string_view key) {
  const Reads* found = nullptr;
  for (const Reads::FieldReads& field : record.fields) {
    if (!EqualFold(field.key, key)) continue;
    const Reads* reads = field.reads();
    if (found && found != reads) return detail::ReadsAll();
    found = reads;
  }
  return found;
}

// Builds the document through the DOM parser, leaving out every value that no field
// reads: such a value is parsed (it must still be JSON) but never stored.
class SkippingSax {
 public:
  SkippingSax(Json& document, const Reads* reads) : dom_(document, /*allow_exceptions=*/true) {
    next_ = reads;
  }

  bool null() { return Scalar() ? dom_.null() : true; }
  bool boolean(bool value) { return Scalar() ? dom_.boolean(value) : true; }
  bool number_integer(Json::number_integer_t value) {
    return Scalar() ? dom_.number_integer(value) : true;
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return Scalar() ? dom_.number_unsigned(value) : true;
  }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return Scalar() ? dom_.number_float(value, text) : true;
  }
  bool string(Json::string_t& value) { return Scalar() ? dom_.string(value) : true; }
  bool binary(Json::binary_t& value) { return Scalar() ? dom_.binary(value) : true; }

  bool start_object(std::size_t size) {
    const Reads* reads = Open();
    if (!reads) return true;
    const bool keyed = reads->kind == Reads::Kind::kRecord || reads->kind == Reads::Kind::kMap;
    open_.push_back(keyed ? reads : detail::ReadsAll());
    return dom_.start_object(size);
  }
  bool key(Json::string_t& name) {
    if (skipping_ > 0) return true;
    const Reads& object = *open_.back();
    switch (object.kind) {
      case Reads::Kind::kRecord:
        next_ = MemberReads(object, name);
        if (!next_) return true;  // the value that follows is skipped, and so is its key
        break;
      case Reads::Kind::kMap:
        next_ = object.element();
        break;
      default:
        next_ = detail::ReadsAll();
    }
    return dom_.key(name);
  }
  bool end_object() { return Close() ? dom_.end_object() : true; }
  bool start_array(std::size_t size) {
    const Reads* reads = Open();
    if (!reads) return true;
    open_.push_back(reads->kind == Reads::Kind::kList ? reads : detail::ReadsAll());
    return dom_.start_array(size);
  }
  bool end_array() { return Close() ? dom_.end_array() : true; }

  // Ends the parse. The parser's own message quotes the token it read last, which in a
  // reply cut short is a piece of whatever was cut (an API key, a signed address): only
  // the position and the kind of failure are kept.
  bool parse_error(std::size_t position, const std::string& /*token*/,
                   const nlohmann::detail::exception& error) {
    failure_ = Failure{position, error.id};
    return false;
  }

  struct Failure {
    std::size_t position = 0;
    int id = 0;
  };
  const std::optional<Failure>& failure() const { return failure_; }

 private:
  // What the value that begins now reads; nothing while it is skipped.
  const Reads* Next() {
    if (skipping_ > 0) return nullptr;
    if (!open_.empty() && open_.back()->kind != Reads::Kind::kRecord &&
        open_.back()->kind != Reads::Kind::kMap) {
      // An element of a list.
      return open_.back()->kind == Reads::Kind::kList ? open_.back()->element()
                                                      : detail::ReadsAll();
    }
    const Reads* reads = next_;
    next_ = nullptr;
    return reads;
  }
  bool Scalar() { return Next() != nullptr; }
  // A container begins: its reads, or nothing when it is skipped (counted to its end).
  const Reads* Open() {
    const Reads* reads = Next();
    if (!reads) ++skipping_;
    return reads;
  }
  // A container ends: true when it was kept.
  bool Close() {
    if (skipping_ > 0) {
      --skipping_;
      return false;
    }
    open_.pop_back();
    return true;
  }

  DomParser dom_;
  std::vector<const Reads*> open_;  // the containers being built, innermost last
  const Reads* next_ = nullptr;     // what the value after the last key reads
  int skipping_ = 0;                // depth inside a skipped value
  std::optional<Failure> failure_;
};

// nlohmann's identifier of a number too large for a double.
constexpr int kNumberOverflow = 406;

base::Error ReadFailure(const SkippingSax::Failure& failure, std::string_view text) {
  const std::string_view what = failure.position >= text.size() ? "unexpected end of input"
                                : failure.id == kNumberOverflow ? "number out of range"
                                                                : "syntax error";
  return base::Errorf("failed to read JSON: %s at byte %d", what, failure.position);
}

}  // namespace

base::Result<Json> ParseFirstValue(std::string_view text, const Reads* reads) {
  Json document;
  SkippingSax sax(document, reads);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json,
                             /*strict=*/false);
  } catch (const Json::exception& e) {
    // Only the DOM's own limits throw here (a container too large), never with input text.
    return base::Errorf("failed to read JSON: %s", e.what());
  }
  if (!parsed) {
    if (sax.failure()) return ReadFailure(*sax.failure(), text);
    return base::Error("failed to read JSON");
  }
  return document;
}

}  // namespace brendolax::api::wire
