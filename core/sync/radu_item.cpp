/*
 * Decodes a parsed Radu sidecar into a RaduMediaItem and carries on past values of the wrong kind.
 * One FirstError runs through the whole decoding: each lookup goes through its Take, and a target
 * is written only when a value came out. from_json turns the returned error into an exception for
 * nlohmann's conversion, while ToTime makes a time of the decoded text later, on request.
 */
#include "core/sync/radu_item.h"

#include "core/utils/text/json_keys.h"

namespace brendolax::sync {

namespace {

// Keeps the first error of a decoding that goes on after it.
class FirstError {
 public:
  // An empty return means the lookup failed. The lookups hold an optional of their own, so callers
  // test twice: the outer one for an error, the inner one for a key that is absent or null.
  template <class T>
  std::optional<T> Take(base::Result<T> value) {
    if (value) return *std::move(value);
    if (!error_) error_ = std::move(value).error();
    return std::nullopt;
  }
  base::Result<> Result() const {
    if (error_) return *error_;
    return base::Ok();
  }

 private:
  std::optional<base::Error> error_;
};

void ReadString(FirstError &errors, const nlohmann::json &json, std::string_view key,
                std::string &target) {
  if (auto value = errors.Take(utils::StringKey(json, key)); value && *value)
    target = **std::move(value);
}

void ReadTimestamp(FirstError &errors, const nlohmann::json &json, std::string_view key,
                   RaduTimestampDisplay &target) {
  if (auto object = errors.Take(utils::ObjectKey(json, key)); object && *object) {
    ReadString(errors, **object, "timestamp", target.timestamp);
    ReadString(errors, **object, "formatted", target.formatted);
  }
}

void ReadNumber(FirstError &errors, const nlohmann::json &json, std::string_view key,
                double &target) {
  if (auto value = errors.Take(utils::NumberKey(json, key)); value && *value) target = **value;
}

}  // namespace

base::Time RaduTimestampDisplay::ToTime() const {
  const std::optional<int64_t> seconds = utils::ParseDecimal(timestamp);
  // Text that is no number, "0" and "-5" all end as the zero time, which callers test with IsZero.
  if (!seconds || *seconds <= 0) return {};
  return base::Time::FromUnix(*seconds).Local();
}

base::Result<> DecodeRaduMediaItem(const nlohmann::json &json, RaduMediaItem &item) {
  // The one error that stops the decoding at once: an array or a plain value has no keys to look
  // up.
  if (!json.is_object() && !json.is_null()) return base::Error("a Radu sidecar is an object");
  FirstError errors;
  ReadString(errors, json, "title", item.title);
  ReadTimestamp(errors, json, "creationTime", item.creation_time);
  ReadTimestamp(errors, json, "modificationTime", item.modification_time);
  if (auto geo = errors.Take(utils::ObjectKey(json, "geoData")); geo && *geo) {
    ReadNumber(errors, **geo, "latitude", item.geo_data.latitude);
    ReadNumber(errors, **geo, "longitude", item.geo_data.longitude);
  }
  if (auto description = errors.Take(utils::StringKey(json, "description"));
      description && *description) {
    item.description = **std::move(description);
  }
  return errors.Result();
}

void from_json(const nlohmann::json &json, RaduMediaItem &item) {
  if (auto decoded = DecodeRaduMediaItem(json, item); !decoded) {
    // The fields were written straight into `item`, so those that decoded outlast the throw.
    throw nlohmann::json::type_error::create(302, decoded.error().Message(), &json);
  }
}

}  // namespace brendolax::sync
