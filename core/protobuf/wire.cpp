/*
 * Encoding checks the text of a message before serializing it, while decoding leaves the same
 * check to the protobuf parser. Encode first walks the message by reflection, down through
 * sub-messages, and writes bytes only when no bad string turns up. Both report failure as an error
 * that carries the message's full type name.
 */
#include "core/protobuf/wire.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/common.h>

#include <climits>
#include <vector>

#include "core/base/format.h"
#include "core/protobuf/log_handler.h"

namespace brendolax::protobuf {
namespace {

namespace gp = google::protobuf;

// Every process that encodes or decodes through here has the runtime's complaints in
// its own log, installed before main while no other thread runs.
[[maybe_unused]] const bool kLogsRouted = (RouteLogsToDefaultLogger(), true);

bool ValidUtf8(const std::string& text) {
  return gp::internal::IsStructurallyValidUTF8(text.data(), static_cast<int>(text.size()));
}

// The full name of the first set string field (sub-messages and map entries included)
// whose text is not valid UTF-8, or nullptr.
const gp::FieldDescriptor* FindInvalidUtf8(const gp::Message& message) {
  const gp::Reflection* reflection = message.GetReflection();
  std::vector<const gp::FieldDescriptor*> fields;
  // ListFields yields only fields that are set, in order of field number, so the walk is depth
  // first and an empty repeated field is never visited.
  reflection->ListFields(message, &fields);
  std::string scratch;
  for (const gp::FieldDescriptor* field : fields) {
    const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
    // The declared type is tested, not cpp_type(), because bytes fields share CPPTYPE_STRING and
    // may hold any bytes.
    if (field->type() == gp::FieldDescriptor::TYPE_STRING) {
      for (int i = 0; i < count; ++i) {
        const std::string& text =
            field->is_repeated()
                ? reflection->GetRepeatedStringReference(message, field, i, &scratch)
                : reflection->GetStringReference(message, field, &scratch);
        if (!ValidUtf8(text)) return field;
      }
    } else if (field->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) {
      // Reflection shows a map as repeated entry messages, so this recursion reaches its keys and
      // values too.
      for (int i = 0; i < count; ++i) {
        const gp::Message& sub = field->is_repeated()
                                     ? reflection->GetRepeatedMessage(message, field, i)
                                     : reflection->GetMessage(message, field);
        if (const gp::FieldDescriptor* bad = FindInvalidUtf8(sub)) return bad;
      }
    }
  }
  return nullptr;
}

}  // namespace

base::Result<std::string> Encode(const gp::Message& message) {
  const std::string& type = message.GetDescriptor()->full_name();
  if (const gp::FieldDescriptor* bad = FindInvalidUtf8(message)) {
    return base::Errorf("failed to encode %s: field %s holds text that is not valid UTF-8", type,
                        bad->full_name());
  }
  std::string bytes;
  if (!message.SerializeToString(&bytes)) {
    return base::Errorf("failed to encode %s: the message is too large", type);
  }
  return bytes;
}

base::Result<> Decode(std::string_view bytes, gp::Message& out) {
  // The size is tested first because ParseFromArray takes an int: 2147483648 bytes would turn
  // negative in the cast.
  if (bytes.size() > static_cast<size_t>(INT_MAX) ||
      !out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return base::Errorf(
        "failed to decode %s: the bytes are no valid encoding or hold text that is not UTF-8",
        out.GetDescriptor()->full_name());
  }
  return base::Ok();
}

}  // namespace brendolax::protobuf
