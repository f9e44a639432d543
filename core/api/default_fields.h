// The common head of every record of a sync stream.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/api/id.h"
#include "core/api/wire_fields.h"
#include "core/base/time.h"

namespace brendolax::api {

template <class Status>
struct DefaultFields {
  ID id;                  // the record's service identifier
  base::Time updated_at;  // the service's time of the record's last change
  Status status{};
  int16_t version = 0;
  int64_t format = 0;  // the record's format number, kept with the local row

  static constexpr auto Fields() {
    return std::tuple{
        wire::OmitEmpty("i", &DefaultFields::id), wire::Key("u", &DefaultFields::updated_at),
        wire::OmitEmpty("s", &DefaultFields::status), wire::OmitEmpty("v", &DefaultFields::version),
        wire::OmitEmpty("f", &DefaultFields::format)};
  }
};

}  // namespace brendolax::api
