/*
 * Cleans each record once and sends the result two ways, as a record to the log file and as a
 * single text line to the host's logger. Handlers derived through WithAttrs share the host, the
 * level and the file state with their parent, so a change to the file or level reaches all of
 * them.
 */
#include "core/logging/handler.h"

#include <utility>

#include "core/logging/clean_attrs.h"
#include "core/logging/redact.h"

namespace brendolax::logging {

std::shared_ptr<DefaultLeveler> NewDefaultLeveler(base::Level level) {
  return std::make_shared<DefaultLeveler>(level);
}

Handler::Handler(std::shared_ptr<Logger> host, std::shared_ptr<DefaultLeveler> leveler)
    : host_(std::move(host)),
      leveler_(std::move(leveler)),
      file_(std::make_shared<FileLogState>(leveler_)) {}

void Handler::Handle(const base::Record& record) {
  base::Record cleaned{record.time, record.level, SanitizeLogValue("message", record.message), {}};
  cleaned.attrs.reserve(attrs_.size() + record.attrs.size());
  std::string line = cleaned.message;
  // AppendConsoleAttr adds a space of its own, so a message is followed by two spaces before its
  // first attribute and by one when there is none.
  line += ' ';
  for (const base::AttrList* list : {&std::as_const(attrs_), &record.attrs}) {
    for (const base::Attr& a : *list) {
      cleaned.attrs.push_back(SanitizeAttr(a));
      AppendConsoleAttr(line, cleaned.attrs.back());
    }
  }
  file_->Write(cleaned);
  host_->Log(record.level, line);
}

std::shared_ptr<base::Handler> Handler::WithAttrs(base::AttrList attrs) const {
  // The copy shares what the pointers refer to but has its own attrs_, so the parent's attributes
  // stay unchanged.
  auto h = std::make_shared<Handler>(*this);
  for (base::Attr& a : attrs) h->attrs_.push_back(std::move(a));
  return h;
}

std::shared_ptr<base::Handler> Handler::WithGroup(std::string_view) const {
  // shared_from_this needs a handler that a shared_ptr already owns, as NewLogHandler gives.
  return std::const_pointer_cast<Handler>(shared_from_this());
}

std::shared_ptr<Handler> NewLogHandler(std::shared_ptr<Logger> host,
                                       std::shared_ptr<DefaultLeveler> leveler) {
  return std::make_shared<Handler>(std::move(host), std::move(leveler));
}

}  // namespace brendolax::logging
