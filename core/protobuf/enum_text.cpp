/*
 * Looks the number up in the enum's descriptor at run time, so newly declared values get their
 * names without a change here.
 */
#include "core/protobuf/enum_text.h"

namespace brendolax::protobuf {

std::string EnumText(const google::protobuf::EnumDescriptor& type, int number) {
  if (const google::protobuf::EnumValueDescriptor* value = type.FindValueByNumber(number)) {
    return value->name();
  }
  return std::to_string(number);
}

}  // namespace brendolax::protobuf
