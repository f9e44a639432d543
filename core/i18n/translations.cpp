/*
 * Loads every embedded table once, then serves lookups through two pointers, the current and the
 * fallback table, which SetLocale picks. Language, region and both pointers change together under
 * one mutex, and the readers take the same mutex. The tables themselves stay as the constructor
 * filled them, so the pointers remain valid across locale changes.
 */
#include "core/i18n/translations.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/i18n/tables.h"

namespace brendolax::i18n {

namespace {

constexpr std::string_view kEnglish = "en";
constexpr std::string_view kGerman = "de";

std::string Lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Upper(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// True when the format has a verb that consumes an argument ("%%" does not).
bool TakesArgument(std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

LanguageId KnownLanguage(std::string_view lang) {
  if (lang == kGerman) return kLanguageGerman;
  if (lang == kEnglish) return kLanguageEnglish;
  return kLanguageOther;
}

}  // namespace

Translations::Translations() {
  for (const EmbeddedTable& embedded : kEmbeddedTables) {
    try {
      strings_.emplace(std::string(embedded.locale),
                       nlohmann::json::parse(embedded.json()).get<Table>());
    } catch (const nlohmann::json::exception& e) {
      base::StopProgram(
          base::Sprintf("failed to decode the %s translations: %s", embedded.locale, e.what()));
    }
  }
  // Both table pointers are null until this call, and GetTranslation follows them without a check.
  SetLocale(kEnglish);
}

std::unique_ptr<Translations> NewTranslations() { return std::make_unique<Translations>(); }

void Translations::SetLocale(std::string_view locale) {
  std::string replaced(locale);
  std::ranges::replace(replaced, '-', '_');
  const size_t split = replaced.find('_');
  // Exactly one separator makes language and region. "de_" also counts, with an empty region, and
  // GetLocale then gives "de".
  const bool two_parts =
      split != std::string::npos && replaced.find('_', split + 1) == std::string::npos;

  std::lock_guard lock(mu_);
  std::string key;
  if (two_parts) {
    // The case is normalised to that of the table names, so "DE-at" finds "de_AT".
    lang_ = Lower(replaced.substr(0, split));
    region_ = Upper(replaced.substr(split + 1));
    key = lang_ + "_" + region_;
  } else {
    lang_ = Lower(replaced);
    region_.clear();
    key = lang_;
  }
  const auto table = [this](std::string_view name) -> const Table* {
    const auto it = strings_.find(name);
    return it == strings_.end() ? nullptr : &it->second;
  };
  const Table* english = table(kEnglish);
  const Table* language = table(lang_);
  const Table* exact = table(key);
  // "de_AT" gets the Austrian table with German behind it, "de_CH" gets German for both, and
  // "fr_FR" gets English for both. English is always embedded, so neither pointer ends up null.
  current_ = exact ? exact : language ? language : english;
  fallback_ = language ? language : english;
}

std::string Translations::GetLocale() const {
  std::lock_guard lock(mu_);
  if (region_.empty()) return lang_;
  return base::Sprintf("%s_%s", lang_, region_);
}

std::string Translations::GetLanguage() const {
  std::lock_guard lock(mu_);
  return lang_;
}

std::string Translations::GetRegion() const {
  std::lock_guard lock(mu_);
  return region_;
}

std::string Translations::GetTranslation(std::string_view key) const {
  std::lock_guard lock(mu_);
  // The current table goes first so that its overrides win: in "de_AT", "Month0" is found at once
  // while "Month2" comes from German.
  for (const Table* table : {current_, fallback_}) {
    if (const auto it = table->find(key); it != table->end()) return it->second;
  }
  return std::string(key);
}

std::string Translations::GetTranslationWithPlural(std::string_view key, int64_t count) const {
  // Only exactly one is singular; zero and negative counts take the plural text.
  if (count == 1) return GetTranslation(std::string(key) + ".singular");
  const std::string text = GetTranslation(std::string(key) + ".plural");
  // No table holds plural keys yet, so the text is often the composed key itself; it
  // must not come back with a complaint about an unused count appended.
  if (!TakesArgument(text)) return base::Sprintf(text);
  return base::Sprintf(text, count);
}

LanguageId Translations::LanguageID() const {
  return GetLanguage() == kGerman ? kLanguageGerman : kLanguageEnglish;
}

LanguageId Translations::LanguageIDWithZeroFallback() const { return KnownLanguage(GetLanguage()); }

IsoLanguage Translations::IsoToLanguageID(std::string_view code) const {
  if (code.size() >= 2) {
    // Only the first two letters count, in either case, so "en-GB" is looked up as "en".
    const LanguageId id = KnownLanguage(Lower(std::string(code.substr(0, 2))));
    if (id != kLanguageOther) return {id, true};
  }
  return {LanguageIDWithZeroFallback(), false};
}

}  // namespace brendolax::i18n
