/*
 * Turns each log record into a plain LoggedRecord and keeps it for lookup. The logger's handler
 * flattens the attributes and adds the result to a Store, which the recorder reads. Handlers
 * derived through WithAttrs or WithGroup share that Store, so lines from derived loggers land in
 * the same list.
 */
#include "core/app/testing/log_recorder.h"

#include <mutex>

namespace brendolax::app::testing {

// Held by shared pointer from the recorder and its handlers, so a logger that outlives the
// recorder still has somewhere to write. The mutex allows logging from several threads.
class LogRecorder::Store {
 public:
  void Add(LoggedRecord record) {
    std::lock_guard lock(mu_);
    records_.push_back(std::move(record));
  }
  std::vector<LoggedRecord> All() const {
    std::lock_guard lock(mu_);
    return records_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    records_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<LoggedRecord> records_;
};

namespace {

// Writes nested groups as dotted keys: a group "http" holding "status" becomes "http.status". An
// empty group leaves no entry, and a later attribute with the same full key replaces the earlier
// one.
void Flatten(const std::string& prefix, const base::AttrList& attrs,
             std::map<std::string, std::string, std::less<>>& out) {
  for (const base::Attr& attr : attrs) {
    const std::string key = prefix + attr.key;
    if (attr.value.kind() == base::Value::Kind::kGroup) {
      Flatten(key + ".", attr.value.group(), out);
    } else {
      out[key] = attr.value.Text();
    }
  }
}

}  // namespace

class LogRecorder::RecordingHandler final : public base::Handler {
 public:
  RecordingHandler(std::shared_ptr<Store> store, base::Level level, base::AttrList attrs,
                   std::string prefix)
      : store_(std::move(store)),
        level_(level),
        attrs_(std::move(attrs)),
        prefix_(std::move(prefix)) {}

  bool Enabled(base::Level level) const override { return level >= level_; }
  void Handle(const base::Record& record) override {
    LoggedRecord out{record.level, record.message, {}};
    // attrs_ got their prefix when they were added, so they are flattened without one; only the
    // record's own attributes take the current prefix_. They come second and win when keys are
    // equal.
    Flatten("", attrs_, out.attrs);
    Flatten(prefix_, record.attrs, out.attrs);
    store_->Add(std::move(out));
  }
  std::shared_ptr<base::Handler> WithAttrs(base::AttrList attrs) const override {
    base::AttrList all = attrs_;
    // The prefix is fixed now, so a group opened later doesn't move these attributes under it.
    for (base::Attr& attr : attrs) all.push_back({prefix_ + attr.key, std::move(attr.value)});
    return std::make_shared<RecordingHandler>(store_, level_, std::move(all), prefix_);
  }
  std::shared_ptr<base::Handler> WithGroup(std::string_view name) const override {
    // Groups nest by appending: "a." and then "b" gives "a.b.".
    return std::make_shared<RecordingHandler>(store_, level_, attrs_,
                                              prefix_ + std::string(name) + ".");
  }

 private:
  std::shared_ptr<Store> store_;
  base::Level level_;
  base::AttrList attrs_;
  std::string prefix_;
};

std::string LoggedRecord::Attr(std::string_view key) const {
  auto it = attrs.find(key);
  return it == attrs.end() ? std::string() : it->second;
}

LogRecorder::LogRecorder(base::Level level)
    : store_(std::make_shared<Store>()),
      logger_(std::make_shared<RecordingHandler>(store_, level, base::AttrList{}, "")) {}

std::vector<LoggedRecord> LogRecorder::Records() const { return store_->All(); }

std::vector<LoggedRecord> LogRecorder::WithMessage(std::string_view message) const {
  std::vector<LoggedRecord> out;
  // All returns a copy, so moving records out of it leaves the store as it was.
  for (LoggedRecord& record : store_->All()) {
    if (record.message == message) out.push_back(std::move(record));
  }
  return out;
}

std::optional<LoggedRecord> LogRecorder::Find(std::string_view message) const {
  std::vector<LoggedRecord> found = WithMessage(message);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

bool LogRecorder::Has(base::Level level, std::string_view message) const {
  for (const LoggedRecord& record : WithMessage(message)) {
    if (record.level == level) return true;
  }
  return false;
}

std::vector<std::string> LogRecorder::Messages() const {
  std::vector<std::string> out;
  for (const LoggedRecord& record : store_->All()) out.push_back(record.message);
  return out;
}

void LogRecorder::Clear() { store_->Clear(); }

}  // namespace brendolax::app::testing
