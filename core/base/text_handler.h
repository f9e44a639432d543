// The standard key=value text form of a record, one line each:
//   time=2026-01-02T15:04:05.123+01:00 level=INFO msg="hello world" user=anna
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/log.h"

namespace brendolax::base {

// Where a text handler writes: one call per complete line.
using LineWriter = std::function<void(std::string_view line)>;

// Writes bytes to a file descriptor in one write() call (retried on short writes), so
// that lines from several threads never interleave.
LineWriter FdLineWriter(int fd);

// Appends `text` as it is when it can stand bare, otherwise as a quoted string.
void AppendTextValue(std::string& out, std::string_view text);

// Formats one record as a line (ending in a line feed). Members of a group are written
// with the key group.member; an empty group is left out. `prefix` qualifies every key.
std::string FormatTextLine(const Record& record, std::string_view prefix = {});

class TextHandler : public Handler {
 public:
  TextHandler(LineWriter writer, std::shared_ptr<const LevelVar> level);

  bool Enabled(Level level) const override { return level >= level_->level(); }
  void Handle(const Record& record) override;
  std::shared_ptr<Handler> WithAttrs(AttrList attrs) const override;
  std::shared_ptr<Handler> WithGroup(std::string_view name) const override;

 private:
  LineWriter writer_;
  std::shared_ptr<const LevelVar> level_;
  AttrList attrs_;     // fixed by WithAttrs, keys already qualified
  std::string group_;  // "a.b." once WithGroup was called
};

}  // namespace brendolax::base
