// A logger for tests that keeps every record whole: level, message and
// attributes (as text; a group's members under "group.key"). Tests look lines
// up by their message instead of matching formatted text.
//
//   testing::LogRecorder log;
//   service.Run(log.logger());
//   EXPECT_EQ(log.Find("determined allowed buckets")->Attr("buckets"), "A,B");
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/log.h"

namespace brendolax::app::testing {

struct LoggedRecord {
  base::Level level = base::kLevelInfo;
  std::string message;
  std::map<std::string, std::string, std::less<>> attrs;

  // The attribute's text; empty when it is missing.
  std::string Attr(std::string_view key) const;
  bool HasAttr(std::string_view key) const { return attrs.contains(key); }
};

class LogRecorder {
 public:
  explicit LogRecorder(base::Level level = base::kLevelDebug);

  const base::Logger& logger() const { return logger_; }
  std::vector<LoggedRecord> Records() const;
  // The records with exactly this message, oldest first.
  std::vector<LoggedRecord> WithMessage(std::string_view message) const;
  // The first such record.
  std::optional<LoggedRecord> Find(std::string_view message) const;
  bool Has(base::Level level, std::string_view message) const;
  std::vector<std::string> Messages() const;
  void Clear();

 private:
  class Store;
  class RecordingHandler;
  std::shared_ptr<Store> store_;
  base::Logger logger_;
};

}  // namespace brendolax::app::testing
