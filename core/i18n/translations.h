// The texts the core shows to users, looked up by key in the current language, and the
// date, time, number and size formats of that language.
//
// Three tables are built in: English ("en"), German ("de") and Austrian German
// ("de_AT", a few overrides of German). A locale chooses a current and a fallback
// table; a key that neither holds comes back as the key itself. Lookups may come from
// any thread while the locale changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/time.h"

namespace brendolax::i18n {

// The ids of languages with localised place names.
enum LanguageId : int {
  kLanguageOther = 0,
  kLanguageEnglish = 1,
  kLanguageGerman = 2,
};

struct IsoLanguage {
  LanguageId id;
  bool recognised;
};

class Translations {
 public:
  // Starts in English. Stops the program when a built-in table does not decode.
  Translations();

  // Chooses the tables for a locale such as "de_AT", "de-AT", "de" or "fr_FR": the
  // table of language and region, else of the language, else English; the fallback is
  // the language's table, else English.
  void SetLocale(std::string_view locale);
  // "de_AT" when a region is set, else the language alone ("fr").
  std::string GetLocale() const;
  std::string GetLanguage() const;
  std::string GetRegion() const;

  std::string GetTranslation(std::string_view key) const;
  // The text of key + ".singular" for one, otherwise key + ".plural" filled with the
  // count. A text without a placeholder comes back as it stands.
  std::string GetTranslationWithPlural(std::string_view key, int64_t count) const;

  // kLanguageGerman for German, else kLanguageEnglish.
  LanguageId LanguageID() const;
  // kLanguageGerman, kLanguageEnglish, or kLanguageOther for any other language.
  LanguageId LanguageIDWithZeroFallback() const;
  // The language of an ISO code by its first two letters ("DE", "en-GB"); a code that
  // names neither German nor English gives the current language's id, unrecognised.
  IsoLanguage IsoToLanguageID(std::string_view code) const;

  std::string FormatBytes(int64_t size) const;
  // Sunday is 0. Stops with "invalid day" outside 0 to 6.
  std::string FormatWeekday(int weekday) const;
  // January is 1. Stops with "invalid month" outside 1 to 12.
  std::string FormatMonth(int month) const;
  // Groups of three digits separated by "," in every language: 1,234,567.
  std::string FormatNumber(int64_t n) const;
  // 05.03.2021 in every language. Dates and times are shown in the time's own zone.
  std::string FormatDate(const base::Time& t) const;
  // "January 2, 2026" in English, "2. Jänner 2026" in the other languages.
  std::string FormatLongDate(const base::Time& t) const;
  // "02:25:30 PM" in English, "14:25:30" in the other languages.
  std::string FormatTime(const base::Time& t) const;
  // Stop with the parse failure when the text is not RFC 3339.
  std::string FormatDateFromRFC3339(std::string_view text) const;
  std::string FormatTimeFromRFC3339(std::string_view text) const;
  std::string FormatDuration(base::Duration d) const;

 private:
  using Table = std::map<std::string, std::string, std::less<>>;

  // Never changed after construction, so lookups read them without copying.
  std::map<std::string, Table, std::less<>> strings_;

  mutable std::mutex mu_;
  const Table* current_ = nullptr;
  const Table* fallback_ = nullptr;
  std::string lang_;
  std::string region_;
};

// A Translations object in English, ready for SetLocale.
std::unique_ptr<Translations> NewTranslations();

}  // namespace brendolax::i18n
