// The Austrian German texts by key.
// Only the texts that override German; every other key falls back to "de".
#include "core/i18n/tables.h"

namespace brendolax::i18n {

std::string_view AustrianGermanTable() {
  return R"json(
{
  "Month0": "Jänner",
  "Month1": "Feber",
  "Week": "Woche",
  "calendar_week_short": "KW",
  "sync.waiting.offline": "%d Medien warten – keine Internetverbindung",
  "sync.waiting.cellular": "%d Medien warten – Mobilfunk-Backup aktivieren zum Hochladen"
}
)json";
}

}  // namespace brendolax::i18n
