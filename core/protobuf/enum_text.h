// An enum value as text, wherever one is written (log attributes, the text form): its
// declared name, or its number in decimal when the enum names no value with it.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>

#include <string>
#include <type_traits>

namespace brendolax::protobuf {

std::string EnumText(const google::protobuf::EnumDescriptor& type, int number);

template <class E>
requires google::protobuf::is_proto_enum<E>::value std::string EnumText(E value) {
  return EnumText(*google::protobuf::GetEnumDescriptor<E>(), static_cast<int>(value));
}

}  // namespace brendolax::protobuf
