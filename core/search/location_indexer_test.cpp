/*
 * Checks how places become labels, first with a fake tagger and fake names, then with the
 * geocoding stack over a local tile server, and last through the index service and a library. The
 * fakes pin down the label rules: order, language, visibility, repeats, and which failures leave a
 * medium unhandled. The stack tests show that a cell fetched once serves later media offline, and
 * that an outage postpones photos instead of failing the run. Fakes, servers and locale are set up
 * before the call that depends on them.
 */
#include "core/search/location_indexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>

#include "core/base/testing/log_capture.h"
#include "core/crash/testing/endpoint_stub.h"
#include "core/geocoding/testing/geo_stack.h"
#include "core/geocoding/testing/tile_server.h"
#include "core/search/index_service.h"
#include "core/search/testing/search_library.h"

namespace brendolax::search {
namespace {

using geocoding::LocationTag;
using geocoding::NameEntry;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int64_t kNeutral = 0, kEnglish = 1, kGerman = 2;
constexpr int64_t kAustria = 2782113;
constexpr int64_t kVienna = 2761369;

// Latitude comes first. The record holds nothing but the position, and the ID is the same for each
// medium, so the library test takes only the metadata from here.
db::Medium At(double latitude, double longitude) {
  api::MediaMetaData record;
  record.gps_coords = api::GpsCoordinates{latitude, longitude};
  return {.id = 7, .meta_data = db::EncodeMetaData(record).value()};
}

SearchLabel Label(std::string value, int64_t language, int64_t order, bool visible) {
  return {kLabelTypeLocation, std::move(value), language, order, visible};
}

// Gives the same answer for any position; a test may put an error in `tag`. The call count is not
// synchronised, so this fake suits tests that index from one thread.
class FakeTagger : public geocoding::GeoTagger {
 public:
  base::Result<LocationTag> Tag(const base::Context&, const api::MediaMetaData&) const override {
    ++calls;
    return tag;
  }
  base::Result<LocationTag> tag = LocationTag{};
  mutable int calls = 0;
};

// Names by place number; notes every request as "<place> <language> <country>".
class FakeNames : public geocoding::NameRetriever {
 public:
  int64_t CountryIsoCodeToGeoNameId(std::string_view code) const override {
    return code == "AT" ? kAustria : 0;
  }
  base::Result<std::vector<NameEntry>> GetNames(const base::Context& ctx, std::string_view,
                                                std::string_view language, int64_t place,
                                                std::optional<std::string_view> country,
                                                bool is_country) const override {
    std::lock_guard lock(mu_);
    // Noted before the context is looked at, so a request of a cancelled pass is listed too. City
    // 10 asked in English within Austria reads "10 en AT"; without a country code it ends in "-".
    asked_.push_back(std::to_string(place) + " " + std::string(language) + " " +
                     std::string(country.value_or("-")) + (is_country ? " country" : ""));
    if (std::optional<base::Error> ended = ctx.Err()) return *ended;
    const auto it = names.find(place);
    // A place without an entry has no names, which is not an error: the indexer then adds no label
    // for that kind and goes on.
    if (it == names.end()) return std::vector<NameEntry>{};
    return it->second;
  }
  bool NameDataInCache(std::string_view, std::string_view) const override { return true; }
  std::vector<std::string> Asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }

  // Each value is a whole result, so a test can let one place fail while others answer. Tests
  // write here without the lock, so no request may be running meanwhile.
  std::map<int64_t, base::Result<std::vector<NameEntry>>> names;

 private:
  mutable std::mutex mu_;
  mutable std::vector<std::string> asked_;
};

class LocationIndexerTest : public ::testing::Test {
 protected:
  base::Result<std::vector<SearchLabel>> Index(const db::Medium& medium) {
    return indexer_.IndexMediaItem({}, medium, translations_);
  }

  // The fixture keeps its own pointers to the fakes, so tests can change the answers after the
  // indexer was built. Fakes, log and translations stand in front of the indexer because members
  // are initialised in this order.
  std::shared_ptr<FakeTagger> tagger_ = std::make_shared<FakeTagger>();
  std::shared_ptr<FakeNames> names_ = std::make_shared<FakeNames>();
  base::LogCapture log_;
  i18n::Translations translations_;
  LocationIndexer indexer_{tagger_, names_, log_.logger()};
};

TEST_F(LocationIndexerTest, EachKindsNamesBecomeLabelsOnceInTheirOrder) {
  // Region 30, country AT, city 10 and district 20. The indexer asks in another order: city,
  // district, region, country.
  tagger_->tag = LocationTag{30, "AT", 10, 20, "u2"};
  names_->names = {
      {10, std::vector<NameEntry>{{"Vienna", "en"}, {"Wean", "en"}, {"Vindobona", "en"}}},
      {20, std::vector<NameEntry>{{"Innere Stadt", "de", true}}},
      {30, std::vector<NameEntry>{{"Vienna", "en"}, {"Wien", "de", true}, {"Viena", "es"}}},
      {kAustria, std::vector<NameEntry>{{"Austria", "en"}, {"Österreich", "de", true}}},
  };
  // A label's order is the base of its kind plus the name's index, and a dropped repeat still uses
  // up its index. The region's base is 1: Vienna at index 0 is dropped, Wien at 1 gets 2 and Viena
  // at 2 gets 3. Viena is Spanish, which shares the ID of English, and stays invisible as neither
  // the interface language nor native.
  EXPECT_THAT(Index(At(48.2, 16.37)).value(),
              ElementsAre(
                  // city: only the first name of the language is visible
                  Label("Vienna", kEnglish, 0, true), Label("Wean", kEnglish, 1, false),
                  Label("Vindobona", kEnglish, 2, false),
                  // district: a native name in another language is language-neutral
                  Label("Innere Stadt", kNeutral, 2, true),
                  // region: the city's Vienna is not repeated
                  Label("Wien", kNeutral, 2, true), Label("Viena", kEnglish, 3, false),
                  // country
                  Label("Austria", kEnglish, 0, true), Label("Österreich", kNeutral, 1, true)));
  EXPECT_THAT(names_->Asked(), ElementsAre("10 en AT", "20 en AT", "30 en AT",
                                           std::to_string(kAustria) + " en AT country"));
}

TEST_F(LocationIndexerTest, OnlyAMissingLanguageLosesItsKindOtherFailuresFailTheMedium) {
  // No country and district 0: both kinds are skipped without a request, which leaves the city and
  // the region.
  tagger_->tag = LocationTag{30, std::nullopt, 10, 0, "u2"};
  names_->names = {{10, std::vector<NameEntry>{{"Wien", "de", true}}},
                   {30, geocoding::ErrLanguageMissing()}};
  translations_.SetLocale("de_AT");
  // Wien is native and also in the interface language, so it keeps the German ID instead of
  // becoming neutral. The region's failure costs only the region's labels.
  EXPECT_THAT(Index(At(48.2, 16.37)).value(), ElementsAre(Label("Wien", kGerman, 0, true)));
  EXPECT_THAT(log_.Text(), HasSubstr("Error retrieving region names"));
  // Without a country code no country names are asked for.
  EXPECT_THAT(names_->Asked(), ElementsAre("10 de -", "30 de -"));

  // A failure that may pass leaves the medium for the next pass, not labelled without
  // its region for good.
  names_->names[30] = base::Error("invalid status code for geoHash u2 language de: 503");
  const auto failed = Index(At(48.2, 16.37));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "failed to retrieve region names: invalid status code for geoHash u2 language de: 503");
}

TEST_F(LocationIndexerTest, ACancelledPassLeavesTheMediumUnhandled) {
  tagger_->tag = LocationTag{30, "AT", 10, 0, "u2"};
  names_->names = {{10, std::vector<NameEntry>{{"Vienna", "en"}}}};
  // Cancelled before the call. The fake tagger ignores the context, so the indexer gets as far as
  // the city's names and must notice the cancellation there, before it treats the error as a
  // failed lookup or logs a warning.
  base::CancellableContext pass = base::WithCancel(base::Context::Background());
  pass.cancel();
  auto labels = indexer_.IndexMediaItem(pass.ctx, At(48.2, 16.37), translations_);
  ASSERT_FALSE(labels);
  EXPECT_TRUE(labels.error().Is(base::ErrCanceled()));
  EXPECT_THAT(log_.Text(), ::testing::Not(HasSubstr("level=WARN")));
}

TEST_F(LocationIndexerTest, NamesAreAskedInEnglishWhenTheLocaleHasNoLanguage) {
  tagger_->tag = LocationTag{0, std::nullopt, 10, 0, "u2"};
  names_->names = {{10, std::vector<NameEntry>{{"Vienna", "en"}}}};
  translations_.SetLocale("C");
  // The label is visible because names are compared with the fallback language, not with the
  // locale "C".
  EXPECT_THAT(Index(At(48.2, 16.37)).value(), ElementsAre(Label("Vienna", kEnglish, 0, true)));
  EXPECT_THAT(names_->Asked(), ElementsAre("10 en -"));
}

TEST_F(LocationIndexerTest, MediaWithoutAPositionAreHandledWithoutLookups) {
  api::MediaMetaData no_gps;
  const struct {
    const char* name;
    db::Medium medium;
  } cases[] = {
      {"no metadata", db::Medium{}},
      {"no position", db::Medium{.meta_data = db::EncodeMetaData(no_gps).value()}},
      {"latitude 0", At(0, 16.37)},
      {"longitude 0", At(48.2, 0)},
  };
  for (const auto& c : cases) EXPECT_THAT(Index(c.medium).value(), IsEmpty()) << c.name;
  // Each case returns before the tagger is asked. A single coordinate of exactly 0 is enough, even
  // when the other one is real.
  EXPECT_EQ(tagger_->calls, 0);
  EXPECT_THAT(log_.Text(), HasSubstr("MediaItem has no metadata"));
}

TEST_F(LocationIndexerTest, AnUnresolvedPositionOrUnreadableRecordFailsTheMedium) {
  tagger_->tag = base::Error("could not retrieve geohash data for geoHash u2");
  auto untagged = Index(At(48.2, 16.37));
  ASSERT_FALSE(untagged);
  // The tagger's error arrives with its text unchanged; only an unreachable endpoint is turned
  // into "index later".
  EXPECT_EQ(untagged.error().Message(), "could not retrieve geohash data for geoHash u2");
  EXPECT_FALSE(Index(db::Medium{.meta_data = db::Bytes{0xFF, 0xFF}}));
}

// Fills cell "u2" with one country, a rectangle from 46.4 to 49.0 north and 9.5 to 17.2 east, and
// one city in it. The positions used with this server lie inside the rectangle.
void ServeVienna(geocoding::testing::TileServer& server) {
  const geocoding::Ring austria = {{46.4f, 9.5f}, {46.4f, 17.2f}, {49.0f, 17.2f}, {49.0f, 9.5f}};
  server.PutTile("u2",
                 {{{kAustria, "AT", {{46.4f, 9.5f}, {49.0f, 17.2f}}, {{{austria}}}}},
                  {{{48.21f, 16.37f}, kVienna, kAustria, geocoding::LocationCategory::kCity}}});
  server.PutNative("u2", {{"de", {{kVienna, {"Wien"}}, {kAustria, {"Österreich"}}}}});
  server.PutNames("u2", "en", {{kVienna, {"Vienna"}}, {kAustria, {"Austria"}}});
}

// The application's geocoding stack over a loopback tile endpoint.
TEST(LocationIndexerStackTest, APositionGetsLocalisedPlaceLabels) {
  geocoding::testing::TileServer server;
  ServeVienna(server);
  base::LogCapture log;
  geocoding::testing::GeoStack stack(server.BaseUrl(), log.logger(), "en");
  LocationIndexer indexer(stack.tagger, stack.privacy, log.logger());
  i18n::Translations translations;

  // Austria and Österreich come in as region names with base 1, hence 1 and 2; as country names
  // they would have had 0 and 1, but by then they are repeats.
  const auto labels = indexer.IndexMediaItem({}, At(48.2082, 16.3738), translations);
  // The region is the country here: its names are not repeated for the country.
  EXPECT_THAT(
      labels.value(),
      ElementsAre(Label("Vienna", kEnglish, 0, true), Label("Wien", kNeutral, 1, true),
                  Label("Austria", kEnglish, 1, true), Label("Österreich", kNeutral, 2, true)));

  // Later media of the cell are labelled offline.
  server.Stop();
  // Another position than before, yet equal labels: with the server stopped, they can only come
  // from what the first lookup kept.
  EXPECT_EQ(indexer.IndexMediaItem({}, At(48.19, 16.35), translations).value(), labels.value());
}

// An index run over 50 photos of an uncached cell while the tile endpoint cannot be
// reached, refusing connections or taking them without ever answering: it ends within a
// request's time-out, asks the endpoint about once, says so in one line and leaves the
// photos unplaced, for the next run to place once the endpoint is back.
TEST(LocationIndexerStackTest, AnUnreachableEndpointCostsOneTimeOutAndThePhotosArePlacedLater) {
  constexpr int kPhotos = 50;
  constexpr auto kStall = std::chrono::seconds(1);  // the speed floor ends a silent request
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent endpoint" : "closed port");
    testing::SearchLibrary lib;
    int64_t first = 0;
    for (int i = 0; i < kPhotos; ++i) {
      const int64_t id =
          lib.AddMedium({.meta_data = At(48.15 + i * 0.002, 16.30 + i * 0.002).meta_data}).id;
      if (first == 0) first = id;
    }
    i18n::Translations translations;
    base::LogCapture log;
    // Outlives both stacks: the second run starts on the folder the failed run used, so anything
    // the outage left there must not keep the photos from being placed.
    base::testing::TempFolder cache;

    crash::testing::EndpointStub stub;
    stub.HoldAnswers();
    geocoding::testing::TileServer closed;
    // A stopped server still knows its address, where connections are now refused.
    closed.Stop();
    {
      geocoding::testing::GeoStack stack(silent ? stub.UrlOf("") : closed.BaseUrl(), log.logger(),
                                         "en", geocoding::SecureRandomBelow, cache.path(),
                                         {.low_speed_bytes = 1, .low_speed_time = kStall});
      auto indexer = std::make_shared<LocationIndexer>(stack.tagger, stack.privacy, log.logger());
      IndexService service(lib.repo(), log.logger(), translations, {indexer}, 4);
      // Bounds the run that the outage would otherwise hold for a batch of decoys per photo.
      base::CancellableContext bounded = base::WithTimeout({}, 20 * kStall);
      const auto started = std::chrono::steady_clock::now();
      // The run itself succeeds although no photo could be placed, since a postponed medium is not
      // a failure of the pass.
      ASSERT_TRUE(service.IndexMediaItemsWith(bounded.ctx, *indexer, nullptr));
      // Waiting out the 1 s stall for each of 50 photos in turn would take 50 s; the limit is 4 s.
      EXPECT_LT(std::chrono::steady_clock::now() - started, 4 * kStall);
      // The run came to its end by itself and was not cut off by the 20 s bound.
      EXPECT_FALSE(bounded.ctx.Done());
      if (silent) {
        EXPECT_LE(stub.Requests().size(), 2u);
      }

      const auto lines_with = [&](std::string_view text) {
        return std::ranges::count_if(log.Lines(), [&](const std::string& line) {
          return line.find(text) != std::string::npos;
        });
      };
      // Counted over the whole log, so a second error line from any component fails this too; the
      // next check shows that the one line is the indexer's.
      EXPECT_EQ(lines_with("level=ERROR"), 1) << log.Text();
      EXPECT_EQ(lines_with("places could not be looked up"), 1);
      // Nothing was stored for the photos, so all 50 are still on offer to the next run.
      EXPECT_EQ(service.GetNotIndexedMediaItems({}, kLabelTypeLocation).value().size(),
                static_cast<size_t>(kPhotos));
    }

    geocoding::testing::TileServer server;
    ServeVienna(server);
    geocoding::testing::GeoStack stack(server.BaseUrl(), log.logger(), "en",
                                       geocoding::SecureRandomBelow, cache.path());
    // A new indexer on the same library, now with a server that answers; it finds the photos only
    // because the first run left them unhandled.
    auto indexer = std::make_shared<LocationIndexer>(stack.tagger, stack.privacy, log.logger());
    IndexService service(lib.repo(), log.logger(), translations, {indexer}, 4);
    ASSERT_TRUE(service.IndexMediaItemsWith({}, *indexer, nullptr));
    EXPECT_THAT(service.GetNotIndexedMediaItems({}, kLabelTypeLocation).value(), IsEmpty());
    // This is the database row, whose fields start with the language and not with the type as in
    // SearchLabel.
    EXPECT_THAT(lib.Labels(first),
                Contains(::testing::FieldsAre(kEnglish, kLabelTypeLocation, "Vienna", 0, true)));
  }
}

}  // namespace
}  // namespace brendolax::search
