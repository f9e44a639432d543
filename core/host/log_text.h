// The texts that the host's DEBUG lines show of the events and states crossing it.
//
// Most messages show their one-line text form. The grid snapshot shows a summary, since
// its full form lists every entry on screen; the login form's password and second-factor
// code and the share sheet's link with its QR code show "redacted". Only a copy is
// changed, never the message that goes on, and the redaction happens before the text
// reaches any log handler, whatever that handler redacts itself.
#pragma once

#include <fmt/format.h>
#include <google/protobuf/message.h>

#include <string>

#include "viewmodels.pb.h"

namespace brendolax::host {

std::string ViewModelMessageString(const google::protobuf::Message& message);
std::string GridViewSnapshotString(const GridViewSnapshot& snapshot);
std::string RedactedShareBottomSheetStateString(const ShareBottomSheetState& state);

// A log attribute whose text is made only when the record is written: a DEBUG line that
// is not written costs no rendering.
struct MessageLogText {
  const google::protobuf::Message& message;
};

}  // namespace brendolax::host

template <>
struct fmt::formatter<brendolax::host::MessageLogText> : fmt::formatter<std::string_view> {
  auto format(const brendolax::host::MessageLogText& text, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(
        brendolax::host::ViewModelMessageString(text.message), ctx);
  }
};
