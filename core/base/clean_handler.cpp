/*
 * Puts a cleaning step in front of a log handler. Handle rebuilds the record from cleaned text,
 * WithAttrs cleans fixed attributes when they are set, and both use CleanAttr, which walks nested
 * groups. Standard error loggers reach their cleaner through one atomic pointer, so replacing it
 * needs no change to the loggers.
 */
#include "core/base/clean_handler.h"

#include <unistd.h>

#include <atomic>

#include "core/base/text_handler.h"

namespace brendolax::base {

namespace {

// Constant initialization sets this before any dynamic initializer runs, so static objects may log
// or install a cleaner in any order.
constinit std::atomic<ValueCleaner> g_default_cleaner{nullptr};

// Read at every value, so that a cleaner installed later also serves loggers made before.
std::string CleanWithDefault(std::string_view key, std::string_view text) {
  const ValueCleaner clean = g_default_cleaner.load(std::memory_order_acquire);
  // While no cleaner is set, the text passes unchanged.
  return clean ? clean(key, text) : std::string(text);
}

class CleaningHandler : public Handler {
 public:
  CleaningHandler(std::shared_ptr<Handler> inner, ValueCleaner clean)
      : inner_(std::move(inner)), clean_(clean) {}

  bool Enabled(Level level) const override { return inner_->Enabled(level); }

  void Handle(const Record& record) override {
    Record cleaned{record.time, record.level, clean_("message", record.message), {}};
    cleaned.attrs.reserve(record.attrs.size());
    for (const Attr& a : record.attrs) cleaned.attrs.push_back(CleanAttr(a, clean_));
    inner_->Handle(cleaned);
  }

  std::shared_ptr<Handler> WithAttrs(AttrList attrs) const override {
    // The inner handler keeps these, and Handle later sees only the record's own attributes, so
    // this is where they must be cleaned.
    for (Attr& a : attrs) a = CleanAttr(a, clean_);
    return std::make_shared<CleaningHandler>(inner_->WithAttrs(std::move(attrs)), clean_);
  }

  std::shared_ptr<Handler> WithGroup(std::string_view name) const override {
    // Without a new wrapper, records logged in the group would go around the cleaner.
    return std::make_shared<CleaningHandler>(inner_->WithGroup(name), clean_);
  }

 private:
  std::shared_ptr<Handler> inner_;
  ValueCleaner clean_;
};

}  // namespace

Attr CleanAttr(const Attr& attr, ValueCleaner clean) {
  // A value that is not a group reaches the inner handler as text, whatever its kind was.
  if (attr.value.kind() != Value::Kind::kGroup) {
    return Attr{attr.key, Value(clean(attr.key, attr.value.Text()))};
  }
  AttrList members;
  members.reserve(attr.value.group().size());
  // A member "token" in a group "user" is cleaned under "token"; the cleaner does not learn the
  // group's key.
  for (const Attr& m : attr.value.group()) members.push_back(CleanAttr(m, clean));
  return Attr{attr.key, Value(std::move(members))};
}

std::shared_ptr<Handler> NewCleaningHandler(std::shared_ptr<Handler> inner, ValueCleaner clean) {
  return std::make_shared<CleaningHandler>(std::move(inner), clean);
}

void SetDefaultValueCleaner(ValueCleaner clean) {
  g_default_cleaner.store(clean, std::memory_order_release);
}

Logger NewStandardErrorLogger() {
  return Logger(
      NewCleaningHandler(std::make_shared<TextHandler>(FdLineWriter(STDERR_FILENO),
                                                       std::make_shared<LevelVar>(kLevelInfo)),
                         &CleanWithDefault));
}

}  // namespace brendolax::base
