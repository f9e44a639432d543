// Removing secrets from log records before a handler writes them.
//
// The rules of what is secret belong to the logging package, which is built after this
// one; here a record is only walked with a cleaner it is given. The process's default
// logger cleans with the cleaner that the logging package installs as the program
// starts, so that no line, not even one written before the program sets up its own
// logging, shows a secret.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/log.h"

namespace brendolax::base {

// The cleaned text of one value logged under `key` (the message under "message").
using ValueCleaner = std::string (*)(std::string_view key, std::string_view text);

// The attribute with its value as cleaned text; a group keeps its form with each member
// cleaned under the member's own key.
Attr CleanAttr(const Attr& attr, ValueCleaner clean);

// A handler that cleans the message and every attribute of each record, and the
// attributes fixed by WithAttrs, before `inner` sees them.
std::shared_ptr<Handler> NewCleaningHandler(std::shared_ptr<Handler> inner, ValueCleaner clean);

// Installs the cleaner of the default logger (and of every logger made by
// NewStandardErrorLogger), also for loggers made before.
void SetDefaultValueCleaner(ValueCleaner clean);

// A logger like the one the process starts with: key=value lines at INFO and above on
// standard error, cleaned with the default cleaner.
Logger NewStandardErrorLogger();

}  // namespace brendolax::base
