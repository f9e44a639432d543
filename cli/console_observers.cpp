/*
 * Turns state numbers, index states and task progress into finished lines on a Console. The two
 * media observers ask the core about the medium, map the state to a prefix and print nothing when
 * that prefix is empty, so the prefix functions also decide which states are shown. The progress
 * display instead keeps what its setters bring and prints the whole picture again after a change.
 */
#include "cli/console_observers.h"

#include <string_view>

#include "core/base/format.h"

namespace brendolax::cli {

namespace {

std::string_view AppStatePrefix(int64_t state) {
  switch (state) {
    case -4:
      return "🔄 processing: ";
    case -3:
      return "⬆️ uploading: ";
    case 1:
      return "⬆️ uploaded: ";
    default:
      return "";
  }
}

std::string_view CommandStatePrefix(int64_t state) {
  switch (state) {
    case 1:
      return "✅ uploaded: ";
    case -5:
      return "❌ failed: ";
    case -4:
      return "⚙️ processing: ";
    case -3:
      return "⏫ uploading: ";
    default:
      return "";
  }
}

}  // namespace

void AppMediaObserver::MediaStateUpdated(int64_t id, int64_t state) {
  // Read for every state, as a shell's display would, even when nothing is printed.
  const std::optional<library::MediaMetaData> details = core_.GetMetaData(id);
  const std::string_view prefix = AppStatePrefix(state);
  // A medium that is gone by now has no name worth a line.
  if (prefix.empty() || !details || quiet_) return;
  console_.Line(std::string(prefix) + details->name);
}

void CliGridObserver::MediaStateUpdated(int64_t id, int64_t state) {
  // Asked for before the state is looked at, so the core gets this call even for a state that
  // prints nothing.
  const std::string url = core_.GetMediaUrl(id, "large");
  const std::string_view prefix = CommandStatePrefix(state);
  if (prefix.empty()) return;
  console_.Line(std::string(prefix) + url);
}

void CliIndexObserver::IndexStateChanged(const facade::IndexState& state) {
  // Joined, not formatted, so a percent sign in the state text comes out as it stands.
  console_.Line("Index state changed:  " + state.state + " " + std::to_string(state.pending));
}

void TerminalProgressBar::SetFinished(int64_t finished) {
  // A quiet display returns before it stores anything, so its counts stay at 0.
  if (quiet_) return;
  finished_ = finished;
  Print();
}

void TerminalProgressBar::SetMessage(const std::string& message) {
  if (quiet_) return;
  message_ = message;
  Print();
}

void TerminalProgressBar::SetTotal(int64_t total) {
  if (quiet_) return;
  total_ = total;
  Print();
}

void TerminalProgressBar::Print() const {
  console_.Line(base::Sprintf("[%d/%d] %s: %s", finished_, total_, action_, message_));
}

}  // namespace brendolax::cli
