#include "core/logging/clean_text_handler.h"

#include "core/logging/clean_attrs.h"
#include "core/logging/redact.h"

namespace brendolax::logging {

namespace {

class CleanTextHandler : public base::Handler {
 public:
  explicit CleanTextHandler(std::shared_ptr<base::Handler> inner) : inner_(std::move(inner)) {}

  bool Enabled(base::Level level) const override { return inner_->Enabled(level); }

  void Handle(const base::Record& record) override {
    base::Record cleaned{record.time, record.level, SanitizeLogValue("message", record.message), {}};
    cleaned.attrs.reserve(record.attrs.size());
    for (const base::Attr& a : record.attrs) cleaned.attrs.push_back(SanitizeAttr(a));
    inner_->Handle(cleaned);
  }

  std::shared_ptr<base::Handler> WithAttrs(base::AttrList attrs) const override {
    for (base::Attr& a : attrs) a = SanitizeAttr(a);
    return std::make_shared<CleanTextHandler>(inner_->WithAttrs(std::move(attrs)));
  }

  std::shared_ptr<base::Handler> WithGroup(std::string_view name) const override {
    return std::make_shared<CleanTextHandler>(inner_->WithGroup(name));
  }

 private:
  std::shared_ptr<base::Handler> inner_;
};

}  // namespace

std::shared_ptr<base::Handler> NewCleanTextHandler(base::LineWriter writer,
                                                   std::shared_ptr<const base::LevelVar> level) {
  return std::make_shared<CleanTextHandler>(
      std::make_shared<base::TextHandler>(std::move(writer), std::move(level)));
}

}  // namespace brendolax::logging
