/*
 * Checks Translations against the real embedded tables, mostly through tables of cases with a
 * fresh object per locale. The first tests cover lookup, fallback and the formats, and the later
 * ones cover caller errors, plurals and language ids. The last test reads the JSON directly and
 * holds the tables to the same keys and placeholders, so that changing the language cannot change
 * which arguments a text needs.
 */
#include "core/i18n/translations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "core/base/stop.h"
#include "core/i18n/tables.h"

namespace brendolax::i18n {
namespace {

// A new object each time, so no case inherits the locale of the one before.
std::unique_ptr<Translations> In(std::string_view locale) {
  auto t = NewTranslations();
  t->SetLocale(locale);
  return t;
}

struct LookupCase {
  std::string locale;
  std::string key;
  std::string want;
};

TEST(TranslationsTest, LooksUpByLocaleWithFallbacks) {
  const LookupCase cases[] = {
      {"en", "People", "People"},
      {"de", "People", "Personen"},
      {"de-AT", "Month0", "Jänner"},
      {"de_at", "Month1", "Feber"},
      {"de-AT", "Month2", "März"},  // from German
      {"de_AT", "People", "Personen"},
      {"de_CH", "Month0", "Januar"},
      {"DE", "Weekday6", "Samstag"},
      {"fr_FR", "Month0", "January"},
      {"de", "MotionPhotos", "Motion Photos"},
      {"en", "initial_sync.onboarding.import_scanning", "Scanning your library\u2026"},
      {"de", "initial_sync.onboarding.import_scanning", "Bibliothek wird gescannt"},
      {"de", "sync.uploading", "Noch %d Medien werden hochgeladen"},
      {"en", "Text", "Text"},
      {"de_AT", "Text", "Text"},
      // Three parts are no language and region: the whole text is the language.
      {"de_AT_x", "People", "People"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(In(c.locale)->GetTranslation(c.key), c.want) << c.locale << " " << c.key;
  }
}

// The language and region are stored as asked for, even without a table: "fr_FR" keeps "fr" and
// "FR" while its month names are English.
struct LocaleCase {
  std::string locale;
  std::string language, region, locale_name;
  std::string long_date, time;
};

TEST(TranslationsTest, FormatsDatesAndTimesPerLanguage) {
  // 14:05:09 at one hour east of UTC. The afternoon hour tells the two clocks apart, and the
  // one-digit day, month, minute and second show the zero padding.
  const base::Time day = base::Time::FromCivil(2026, 1, 2, 14, 5, 9, 0, 3600);
  const LocaleCase cases[] = {
      {"de-AT", "de", "AT", "de_AT", "2. Jänner 2026", "14:05:09"},
      {"de", "de", "", "de", "2. Januar 2026", "14:05:09"},
      {"en_US", "en", "US", "en_US", "January 2, 2026", "02:05:09 PM"},
      {"fr_FR", "fr", "FR", "fr_FR", "2. January 2026", "14:05:09"},
  };
  for (const auto& c : cases) {
    const auto t = In(c.locale);
    EXPECT_EQ(t->GetLanguage(), c.language) << c.locale;
    EXPECT_EQ(t->GetRegion(), c.region) << c.locale;
    EXPECT_EQ(t->GetLocale(), c.locale_name) << c.locale;
    EXPECT_EQ(t->FormatLongDate(day), c.long_date) << c.locale;
    EXPECT_EQ(t->FormatTime(day), c.time) << c.locale;
    EXPECT_EQ(t->FormatDate(day), "02.01.2026") << c.locale;
  }
}

// Hour 0 and hour 12 are where the remainder by twelve is zero and must be shown as 12.
TEST(TranslationsTest, EnglishClockNamesMidnightAndNoonTwelve) {
  const auto t = In("en");
  EXPECT_EQ(t->FormatTime(base::Time::FromCivil(2026, 1, 2, 0, 0, 7, 0, 0)), "12:00:07 AM");
  EXPECT_EQ(t->FormatTime(base::Time::FromCivil(2026, 1, 2, 12, 30, 0, 0, 0)), "12:30:00 PM");
}

TEST(TranslationsTest, DatesUseTheTimesOwnZone) {
  // 23:30 UTC on the 1st is already the 2nd at +01:00.
  const base::Time t = base::Time::FromCivil(2026, 1, 1, 23, 30, 0, 0, 0).In(3600);
  EXPECT_EQ(In("de")->FormatDate(t), "02.01.2026");
  EXPECT_EQ(In("de")->FormatTimeFromRFC3339("2026-01-02T14:05:09.123+01:00"), "14:05:09");
  // In UTC this is already the 6th, so the expected 5th shows that the offset in the text is kept.
  EXPECT_EQ(In("en")->FormatDateFromRFC3339("2021-03-05T23:59:59-08:00"), "05.03.2021");
}

TEST(TranslationsTest, FormatsNumbersAndSizes) {
  const auto t = In("de");
  // 999 and 1000 lie on either side of the first comma. The smallest int64 has no positive
  // counterpart in its own type, so it tests the unsigned magnitude.
  const std::pair<int64_t, std::string> numbers[] = {
      {0, "0"},          {999, "999"},
      {1000, "1,000"},   {1234567, "1,234,567"},
      {-1234, "-1,234"}, {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& [n, want] : numbers) EXPECT_EQ(t->FormatNumber(n), want) << n;
  EXPECT_EQ(t->FormatBytes(9), "9 B");
  EXPECT_EQ(t->FormatBytes(1536), "1.5 kB");
  EXPECT_EQ(t->FormatBytes(10485760), "10 MB");
}

// Runs f and returns the message of the base::Stop it throws. "no stop" stands for a normal
// return, so a missing stop shows up as a failed comparison.
std::string StopMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Stop& stop) {
    return stop.Message();
  }
  return "no stop";
}

// Tests the values just outside each range, next to the valid month 12 and weekday 0.
TEST(TranslationsTest, CallerErrorsStop) {
  const auto t = NewTranslations();
  EXPECT_EQ(t->FormatMonth(12), "December");
  EXPECT_EQ(t->FormatWeekday(0), "Sunday");
  EXPECT_EQ(StopMessage([&] { (void)t->FormatMonth(0); }), "invalid month");
  EXPECT_EQ(StopMessage([&] { (void)t->FormatMonth(13); }), "invalid month");
  EXPECT_EQ(StopMessage([&] { (void)t->FormatWeekday(7); }), "invalid day");
  EXPECT_EQ(StopMessage([&] { (void)t->FormatWeekday(-1); }), "invalid day");
  // Looks only for the rejected text inside the message, so the parser's wording may change.
  EXPECT_THAT(StopMessage([&] { (void)t->FormatDateFromRFC3339("02.01.2026"); }),
              testing::HasSubstr("02.01.2026"));
}

TEST(TranslationsTest, PluralsFallBackToTheComposedKey) {
  const auto t = NewTranslations();
  EXPECT_EQ(t->GetTranslationWithPlural("photo", 1), "photo.singular");
  // No placeholder: the text as it stands, with nothing about the unused count.
  EXPECT_EQ(t->GetTranslationWithPlural("photo", 3), "photo.plural");
  // The key is in no table and so comes back with ".plural" added; its own "%d" is then filled
  // with the count.
  EXPECT_EQ(t->GetTranslationWithPlural("%d photos", 3), "3 photos.plural");
}

// "fr" separates the two methods: LanguageID gives English for it, LanguageIDWithZeroFallback
// gives kLanguageOther.
TEST(TranslationsTest, LanguageIds) {
  EXPECT_EQ(In("de_AT")->LanguageID(), kLanguageGerman);
  EXPECT_EQ(In("fr")->LanguageID(), kLanguageEnglish);
  EXPECT_EQ(In("fr")->LanguageIDWithZeroFallback(), kLanguageOther);
  EXPECT_EQ(In("en_GB")->LanguageIDWithZeroFallback(), kLanguageEnglish);

  // Returns a pair because IsoLanguage defines no comparison of its own.
  const auto iso = [](std::string_view locale, std::string_view code) {
    const IsoLanguage l = In(locale)->IsoToLanguageID(code);
    return std::pair(l.id, l.recognised);
  };
  EXPECT_EQ(iso("en", "DE"), std::pair(kLanguageGerman, true));
  EXPECT_EQ(iso("de", "en-GB"), std::pair(kLanguageEnglish, true));
  // An unknown code falls back to the current language, so the id is German here although the code
  // is not. The flag is what tells this from a real match.
  EXPECT_EQ(iso("de", "fr"), std::pair(kLanguageGerman, false));
  // One letter is too short to be looked up and takes the same fallback.
  EXPECT_EQ(iso("fr", "x"), std::pair(kLanguageOther, false));
}

// The placeholders of a text in order, as callers fill them.
std::vector<std::string> Placeholders(const std::string& text) {
  static const std::regex verb("%[sd]");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), verb); it != std::sregex_iterator();
       ++it) {
    out.push_back(it->str());
  }
  return out;
}

TEST(TranslationsTest, TablesAgreeOnKeysAndPlaceholders) {
  std::map<std::string, nlohmann::json> tables;
  for (const auto& t : kEmbeddedTables)
    tables[std::string(t.locale)] = nlohmann::json::parse(t.json());
  const auto& en = tables["en"];
  const auto& de = tables["de"];
  // A fixed count, to be changed together with the English table when a text is added or removed.
  EXPECT_EQ(en.size(), 99u);
  for (const auto& [key, text] : en.items()) {
    // Must come before the comparison: reading a missing key through a const json reference is
    // undefined.
    ASSERT_TRUE(de.contains(key)) << key;
    EXPECT_EQ(Placeholders(text), Placeholders(de[key])) << key;
  }
  // Each English key was found in German above, so equal sizes mean that German has no extra keys.
  EXPECT_EQ(de.size(), en.size());
  // The Austrian table may be partial, so only the keys it holds are checked, against the German
  // texts they override.
  for (const auto& [key, text] : tables["de_AT"].items()) {
    ASSERT_TRUE(de.contains(key)) << key;
    EXPECT_EQ(Placeholders(text), Placeholders(de[key])) << key;
  }
}

}  // namespace
}  // namespace brendolax::i18n
