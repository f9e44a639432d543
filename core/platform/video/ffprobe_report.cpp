/*
 * Turns ffprobe's JSON text into plain records in one pass. DecodeFFMpegData parses the text and
 * hands each stream and the container to a reader, which fills its record field by field through
 * small typed helpers. The helpers share one rule: an absent or null member leaves the field at
 * its default, and a value of the wrong type is an error that BX_TRY passes up, so the caller gets
 * a full record or none. The queries on the finished records work without the JSON.
 */
#include "core/platform/video/ffprobe_report.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/base/format.h"

namespace brendolax::platform {

namespace {

using Json = nlohmann::json;

base::Error TypeError(std::string_view key, std::string_view want, const Json& got) {
  return base::Errorf("json: cannot read %s from %s into %s", key, got.type_name(), want);
}

// The member `key` of an object; null members count as absent.
const Json* Member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

base::Result<> ReadText(const Json& object, std::string_view key, std::string& out) {
  const Json* v = Member(object, key);
  if (!v) return base::Ok();
  if (!v->is_string()) return TypeError(key, "text", *v);
  out = v->get<std::string>();
  return base::Ok();
}

base::Result<> ReadInteger(const Json& object, std::string_view key, int64_t& out) {
  const Json* v = Member(object, key);
  if (!v) return base::Ok();
  // This test has to come first, because is_number_integer also accepts unsigned values and get
  // would wrap them: 9223372036854775808 is one above the largest int64_t and would turn negative.
  if (v->is_number_unsigned() &&
      v->get<uint64_t>() > uint64_t{std::numeric_limits<int64_t>::max()}) {
    return TypeError(key, "a 64-bit integer", *v);
  }
  // A number with a fraction, such as 19.5, is refused here and not rounded.
  if (!v->is_number_integer()) return TypeError(key, "a 64-bit integer", *v);
  out = v->get<int64_t>();
  return base::Ok();
}

// An integer that the report writes as decimal text in quotes ("bit_rate": "41312").
base::Result<> ReadQuotedInteger(const Json& object, std::string_view key, int64_t& out) {
  const Json* v = Member(object, key);
  if (!v) return base::Ok();
  if (!v->is_string()) return TypeError(key, "a quoted 64-bit integer", *v);
  const std::string& text = v->get_ref<const std::string&>();
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up. For "41312 " the parse stops at the space, before the end,
  // and for an empty text it reports an error; both are refused.
  if (ec != std::errc() || end != text.data() + text.size()) {
    return base::Errorf("json: cannot read %s from %q into a 64-bit integer", key, text);
  }
  out = value;
  return base::Ok();
}

base::Result<> ReadTags(const Json& object, std::map<std::string, std::string>& out) {
  const Json* v = Member(object, "tags");
  if (!v) return base::Ok();
  if (!v->is_object()) return TypeError("tags", "an object", *v);
  for (const auto& [key, value] : v->items()) {
    // Tag values do not go through Member, so a null value is an error here, unlike a null "tags"
    // member.
    if (!value.is_string()) return TypeError("tags." + key, "text", value);
    out[key] = value.get<std::string>();
  }
  return base::Ok();
}

// The objects of the list `key`, each read by `read`.
template <class T, class Read>
base::Result<> ReadList(const Json& object, std::string_view key, std::vector<T>& out, Read read) {
  const Json* v = Member(object, key);
  if (!v) return base::Ok();
  if (!v->is_array()) return TypeError(key, "a list", *v);
  for (const Json& element : *v) {
    // A null element becomes a default record and is not skipped, so the elements after it keep
    // their positions in the list.
    if (element.is_null()) {
      out.emplace_back();
      continue;
    }
    if (!element.is_object()) return TypeError(key, "a list of objects", element);
    // An error in one element ends the whole read; elements already added stay in out, which the
    // callers here drop along with their unfinished record.
    out.push_back(BX_TRY(read(element)));
  }
  return base::Ok();
}

base::Result<SideDataItem> ReadSideData(const Json& j) {
  SideDataItem item;
  BX_TRY(ReadText(j, "side_data_type", item.SideDataType));
  BX_TRY(ReadInteger(j, "rotation", item.Rotation));
  return item;
}

base::Result<Stream> ReadStream(const Json& j) {
  Stream s;
  BX_TRY(ReadInteger(j, "index", s.Index));
  BX_TRY(ReadText(j, "codec_name", s.CodecName));
  BX_TRY(ReadText(j, "codec_type", s.CodecType));
  BX_TRY(ReadInteger(j, "width", s.Width));
  BX_TRY(ReadInteger(j, "height", s.Height));
  BX_TRY(ReadText(j, "duration", s.Duration));
  BX_TRY(ReadText(j, "avg_frame_rate", s.AvgFrameRate));
  BX_TRY(ReadQuotedInteger(j, "bit_rate", s.BitRate));
  BX_TRY(ReadTags(j, s.Tags));
  // The nested list goes through the same ReadList, so its null and type rules match those of the
  // streams.
  BX_TRY(ReadList(j, "side_data_list", s.SideDataList, ReadSideData));
  return s;
}

base::Result<Format> ReadFormat(const Json& j) {
  Format f;
  BX_TRY(ReadTags(j, f.Tags));
  BX_TRY(ReadInteger(j, "nb_streams", f.NbStreams));
  BX_TRY(ReadText(j, "format_name", f.FormatName));
  return f;
}

std::optional<Stream> FirstOfType(const std::vector<Stream>& streams, std::string_view type) {
  for (const Stream& s : streams) {
    // The stream is returned as a copy, so it stays valid after the report is gone.
    if (s.CodecType == type) return s;
  }
  return std::nullopt;
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
  int64_t value = 0;
  // from_chars takes no "+", which a base-10 integer may carry.
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  // Once the "+" is gone, "+-3" would read as -3, so a sign after the plus is refused. A second
  // plus needs no test, as from_chars rejects it.
  if (digits.starts_with('-') && text.starts_with('+')) return std::nullopt;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Text left over after the digits makes the value invalid, so "29.97" does not pass as 29.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

double Stream::GetFPS() const {
  const size_t slash = AvgFrameRate.find('/');
  // Exactly one slash is required: both "30" and "30/1/1" give 0.
  if (slash == std::string::npos || AvgFrameRate.find('/', slash + 1) != std::string::npos) {
    return 0;
  }
  const std::optional<int64_t> num = ParseDecimal(std::string_view(AvgFrameRate).substr(0, slash));
  const std::optional<int64_t> den = ParseDecimal(std::string_view(AvgFrameRate).substr(slash + 1));
  if (!num || !den) return 0;
  // Dividing as doubles gives about 29.97 for "30000/1001". A denominator of 0 does not trap:
  // "0/0" gives NaN, which a caller has to expect beside the plain 0 for unreadable text.
  return static_cast<double>(*num) / static_cast<double>(*den);
}

std::optional<Stream> FFMpegData::GetVideoStream() const { return FirstOfType(Streams, "video"); }

std::optional<Stream> FFMpegData::GetAudioStream() const { return FirstOfType(Streams, "audio"); }

base::Result<FFMpegData> DecodeFFMpegData(std::string_view json) {
  Json document;
  // The parser reports bad text by throwing; the exception is turned into an error result here and
  // does not reach the caller.
  try {
    document = Json::parse(json);
  } catch (const Json::exception& e) {
    return base::Errorf("json: %s", e.what());
  }
  if (!document.is_object()) return TypeError("the report", "an object", document);
  FFMpegData data;
  BX_TRY(ReadList(document, "streams", data.Streams, ReadStream));
  // A report without a container section is accepted and leaves Format at its defaults.
  if (const Json* format = Member(document, "format")) {
    if (!format->is_object()) return TypeError("format", "an object", *format);
    data.Format = BX_TRY(ReadFormat(*format));
  }
  return data;
}

}  // namespace brendolax::platform
