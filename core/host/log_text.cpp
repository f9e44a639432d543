/*
 * Turns view model messages into text for the log, choosing the form by the message's actual type.
 * Grid snapshots are cut down to a summary, login states and events go through their own log text,
 * share sheets have their link fields masked, and other types are printed in full.
 */
#include "core/host/log_text.h"

#include "core/base/format.h"
#include "core/viewmodels/screens/login_log_text.h"

namespace brendolax::host {

std::string ViewModelMessageString(const google::protobuf::Message& message) {
  if (const auto* grid = dynamic_cast<const GridViewSnapshot*>(&message)) {
    return GridViewSnapshotString(*grid);
  }
  if (const auto* login = dynamic_cast<const LoginState*>(&message)) {
    return screens::LoginStateLogText(*login);
  }
  if (const auto* share = dynamic_cast<const ShareBottomSheetState*>(&message)) {
    return RedactedShareBottomSheetStateString(*share);
  }
  if (const auto* event = dynamic_cast<const LoginEvent*>(&message)) {
    return screens::LoginEventLogText(*event);
  }
  // A new message type with private fields needs a branch above, or it is printed whole here.
  return message.ShortDebugString();
}

std::string GridViewSnapshotString(const GridViewSnapshot& s) {
  const auto& entries = s.entries();
  // An empty entry list has no first or last element to read, so both indexes become 0.
  const int64_t first = entries.empty() ? 0 : entries.begin()->index();
  const int64_t last = entries.empty() ? 0 : entries.rbegin()->index();
  const bool viewer_open =
      s.has_viewer() && s.viewer().has_currentpage() && s.viewer().currentpage().mediaid() != 0;
  return base::Sprintf(
      "visibleRange:{start:%d end:%d} columnCount:%d entries:%d firstEntry:%d lastEntry:%d "
      "totalCount:%d showScrollbar:%t scrollbarPreviewLabel:%q scrollbarPreviewIndex:%d "
      "pendingScrollIndex:%d pendingScrollSeq:%d selectedCount:%d viewerOpen:%t",
      s.visiblerange().start(), s.visiblerange().end(), s.columncount(), entries.size(), first,
      last, s.totalcount(), s.showscrollbar(), s.scrollbarpreviewlabel(), s.scrollbarpreviewindex(),
      s.pendingscrollindex(), s.pendingscrollseq(), s.selectedcount(), viewer_open);
}

std::string RedactedShareBottomSheetStateString(const ShareBottomSheetState& state) {
  // Works on a copy, so the caller's state keeps its link. Empty fields stay empty, which lets the
  // log show whether a link was there.
  ShareBottomSheetState shown = state;
  if (!shown.link().empty()) shown.set_link(screens::kRedacted);
  if (!shown.link_display().empty()) shown.set_link_display(screens::kRedacted);
  if (!shown.qr_code().empty()) shown.set_qr_code(screens::kRedacted);
  return shown.ShortDebugString();
}

}  // namespace brendolax::host
