/*
 * Answers place-name lookups from the name files of a cell. GetNames checks its arguments, obtains
 * the cell's native file and, when that lacks the requested language, the language's own file,
 * then merges both into one ordered list. Decoded files stay in two maps guarded by one mutex; on
 * a miss, LoadOnce runs a loader that goes through FetchDecoded, which passes CellFiles the file
 * name, a decoding callback and the error texts. The factory must have made the folder and read
 * the country table before a service object exists.
 */
#include "core/geocoding/name_retriever_service.h"

#include <algorithm>
#include <mutex>

#include "core/base/format.h"
#include "core/geocoding/cache_files.h"
#include "core/geocoding/country_table.h"
#include "core/geocoding/geohash.h"

namespace brendolax::geocoding {

namespace {

// The code goes into the name unescaped, so the public methods check it with IsLanguageCode first;
// "en" gives "values_en.pb".
std::string FileName(std::string_view language) { return base::Sprintf("values_%s.pb", language); }

// A later entry of the same place replaces an earlier one.
LanguageValuesMap ToMap(const LanguageValues& values) {
  LanguageValuesMap map;
  map.reserve(values.size());
  for (const LanguageValue& value : values) map.insert_or_assign(value.key, value.values);
  return map;
}

// The pointer leads into `map` and is good only while that map lives unchanged. Null means the
// place is not listed.
const std::vector<std::string>* NamesOf(const LanguageValuesMap& map, int64_t place_id) {
  const auto it = map.find(place_id);
  return it == map.end() ? nullptr : &it->second;
}

// Null covers both a language the native file lacks and a place the language lacks.
const std::vector<std::string>* NamesOf(const LanguageValuesMapByLang& native,
                                        std::string_view language, int64_t place_id) {
  const auto it = native.find(std::string(language));
  return it == native.end() ? nullptr : NamesOf(it->second, place_id);
}

// The cached value under `key`, else the one `load` makes, kept for every later call.
// Loads run unlocked: two callers that miss one key both load, the later value stays.
template <class T>
base::Result<std::shared_ptr<const T>> LoadOnce(
    std::shared_mutex& mu, std::unordered_map<std::string, std::shared_ptr<const T>>& cache,
    const std::string& key, const std::function<base::Result<T>()>& load) {
  {
    // A shared lock lets readers search side by side. The pointer is copied out before the lock is
    // released, so the result outlives a later replacement of the entry.
    std::shared_lock lock(mu);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
  }
  // A failed load leaves here, before the insert, so errors are not kept and the next call loads
  // again.
  auto value = std::make_shared<const T>(BX_TRY(load()));
  std::unique_lock lock(mu);
  cache.insert_or_assign(key, value);
  return value;
}

}  // namespace

base::Result<std::shared_ptr<NameRetrieverService>> NewNameRetrieverService(
    std::string directory, std::string remote_base_url, std::shared_ptr<const TileClient> client,
    std::shared_ptr<const LanguageValuesCodec> codec,
    std::shared_ptr<const MultiLanguageValuesCodec> native_codec, base::Logger log) {
  if (auto made = CreateFolders(directory); !made) {
    return base::Errorf("could not create cache directory: %w", made.error());
  }
  auto countries = GetCountryData();
  if (!countries) return base::Errorf("could not get country data: %w", countries.error());
  // The constructor is private and std::make_shared could not reach it, so this friend function
  // uses new.
  return std::shared_ptr<NameRetrieverService>(new NameRetrieverService(
      std::move(directory), std::move(remote_base_url), std::move(client), std::move(codec),
      std::move(native_codec), std::move(log), std::move(*countries)));
}

NameRetrieverService::NameRetrieverService(
    std::string directory, std::string remote_base_url, std::shared_ptr<const TileClient> client,
    std::shared_ptr<const LanguageValuesCodec> codec,
    std::shared_ptr<const MultiLanguageValuesCodec> native_codec, base::Logger log,
    CountryData country_data)
    : files_(std::move(directory), std::move(remote_base_url), std::move(client)),
      codec_(std::move(codec)),
      native_codec_(std::move(native_codec)),
      log_(std::move(log)),
      country_data_(std::move(country_data)) {}

// 0 stands for a code the table lacks, so callers must test for it before using the result as a
// place id.
int64_t NameRetrieverService::CountryIsoCodeToGeoNameId(std::string_view country_code) const {
  const auto it = country_data_.find(std::string(country_code));
  return it == country_data_.end() ? 0 : it->second.geonames_id;
}

// Either file is enough, so true does not promise that GetNames needs no request: with just the
// native file present, a language it lacks may still have to be fetched.
bool NameRetrieverService::NameDataInCache(std::string_view geohash,
                                           std::string_view language) const {
  return IsGeohash(geohash) && IsLanguageCode(language) &&
         (files_.Known(geohash, FileName(language)) ||
          files_.Known(geohash, FileName(kNativeLanguage)));
}

// Returns no data itself: `accept` gets the file's bytes and leaves the decoded result in a
// variable of its caller. The error handlers capture the arguments by reference and must not
// outlive this call.
base::Result<> NameRetrieverService::FetchDecoded(
    const base::Context& ctx, std::string_view geohash, std::string_view language,
    const std::function<base::Result<>(std::string_view)>& accept) const {
  const CellFileErrors errors{
      .read =
          [&](base::Error e) {
            return base::Errorf(
                "could not read geo names data for geohash %s language %s from cache: %w", geohash,
                language, e);
          },
      .fetch =
          [&](base::Error e) {
            return base::Errorf("could not retrieve geo name for geoHash %s language %s: %w",
                                geohash, language, e);
          },
      .status =
          [&](int status) {
            // A 404 gets its own error value so that GetNames can tell a missing language from
            // other failures.
            if (status == 404) return ErrLanguageMissing();
            return base::Errorf("invalid status code for geoHash %s language %s: %d", geohash,
                                language, status);
          },
      .create_folder =
          [&](base::Error e) {
            return base::Errorf("could not create cache directory for geohash %s: %w", geohash, e);
          },
      .write = [](base::Error e) { return base::Errorf("could not cache geo names data: %w", e); },
  };
  return files_.Load(ctx, geohash, FileName(language), accept, errors);
}

base::Result<NameRetrieverService::NativeRef> NameRetrieverService::NativeLanguageData(
    const base::Context& ctx, std::string_view geohash) const {
  return LoadOnce<LanguageValuesMapByLang>(
      cache_mu_, native_cache_, std::string(geohash),
      [&]() -> base::Result<LanguageValuesMapByLang> {
        LanguageValuesMapByLang native;
        BX_TRY(FetchDecoded(
            ctx, geohash, kNativeLanguage, [&](std::string_view bytes) -> base::Result<> {
              // emplace below keeps a language that is already there, so without this a second run
              // of the callback would mix in entries of the first.
              native.clear();
              for (const auto& [language, values] : BX_TRY(native_codec_->Decode(bytes))) {
                native.emplace(language, ToMap(values));
              }
              return base::Ok();
            }));
        return native;
      });
}

base::Result<NameRetrieverService::LanguageRef> NameRetrieverService::LanguageData(
    const base::Context& ctx, std::string_view geohash, std::string_view language) const {
  // Cell u2 with language en has the key "u2/en", which keeps cells that share a language apart.
  return LoadOnce<LanguageValuesMap>(
      cache_mu_, language_cache_, base::Sprintf("%s/%s", geohash, language),
      [&]() -> base::Result<LanguageValuesMap> {
        LanguageValuesMap names;
        BX_TRY(FetchDecoded(ctx, geohash, language, [&](std::string_view bytes) -> base::Result<> {
          // Assigning the whole map replaces anything an earlier run of the callback left, so no
          // clear is needed here.
          names = ToMap(BX_TRY(codec_->Decode(bytes)));
          return base::Ok();
        }));
        return names;
      });
}

// The unnamed last parameter has no effect on the result. A place that no file lists gives an
// empty list, not an error.
base::Result<std::vector<NameEntry>> NameRetrieverService::GetNames(
    const base::Context& ctx, std::string_view geohash, std::string_view language, int64_t place_id,
    std::optional<std::string_view> country_code, bool) const {
  // Both checks come before any file access, because the two values become parts of file paths.
  if (!IsGeohash(geohash)) return base::Errorf("invalid geohash %q", geohash);
  if (!IsLanguageCode(language)) return base::Errorf("invalid language code %q", language);
  // Holding this pointer keeps the map alive for the name pointers used below, even if another
  // thread replaces the cache entry meanwhile.
  const NativeRef native = BX_TRY(NativeLanguageData(ctx, geohash));

  std::vector<NameEntry> out;
  bool primary = true;  // until the first name taken from the native file
  const auto append_native = [&](std::string_view lang) {
    const auto* names = NamesOf(*native, lang, place_id);
    if (!names) return;
    for (const std::string& name : *names) {
      out.push_back({name, std::string(lang), primary});
      primary = false;
    }
  };

  // This asks whether the cell's native file has the language at all, not whether it has this
  // place. If the place is absent there, the language's own file is still not tried.
  if (native->contains(std::string(language))) {
    append_native(language);
  } else if (auto own = LanguageData(ctx, geohash, language); own) {
    if (const auto* names = NamesOf(**own, place_id)) {
      // These names are never marked and leave `primary` alone, so the first native name added
      // later still gets the mark.
      for (const std::string& name : *names) out.push_back({name, std::string(language), false});
    }
  } else if (own.error().Is(ErrLanguageMissing())) {
    log_.Warn("Language package does not exist, skipping", "lang", language);
  } else {
    // Any other failure ends the call, so a server error is not mistaken for a language without
    // names.
    return own.error();
  }

  if (country_code) {
    if (const auto it = country_data_.find(std::string(*country_code)); it != country_data_.end()) {
      for (const std::string& lang : it->second.langs) {
        // The requested language was handled above. Other repeats in the table are kept, so a
        // language listed twice adds its names twice.
        if (lang != language) append_native(lang);
      }
    }
  }

  // Names without a language, unless some language already gave the same text.
  if (const auto* names = NamesOf(*native, "", place_id)) {
    for (const std::string& name : *names) {
      // Compares the text alone, whatever the language: with "Wien" already listed under "de", the
      // native names "Wien" and "Vienne" add just "Vienne". Names added by this loop count too, so
      // repeats within the list are dropped.
      if (std::ranges::any_of(out, [&](const NameEntry& e) { return e.name == name; })) continue;
      out.push_back({name, "", primary});
      primary = false;
    }
  }
  return out;
}

}  // namespace brendolax::geocoding
