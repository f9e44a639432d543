/*
 * Runs the name service against a local tile server that serves prepared files and records each
 * request, with a temporary cache folder per test. The tests compare whole ordered lists,
 * including language and primary mark, because order and marking are part of the result. The
 * recorded requests show which files were downloaded and which answers came from a cache. The last
 * test needs no server: it calls the factory with a path that cannot become a folder.
 */
#include "core/geocoding/name_retriever_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/geocoding/testing/tile_server.h"

namespace brendolax::geocoding {
namespace {

using base::testing::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TileServer;

constexpr int64_t kVienna = 2761369;

class NameRetrieverServiceTest : public ::testing::Test {
 protected:
  NameRetrieverServiceTest()
      : names_(NewNameRetrieverService(
                   dir_.path(), server_.BaseUrl(), std::make_shared<TileClient>(),
                   std::make_shared<NameCodec>(), std::make_shared<MultiLangCodec>(), log_.logger())
                   .value()) {}

  // Asks for cell u2 and expects success. The error text is evaluated only when the expectation
  // fails, so error() is not called on a success; after a failure the empty list lets the test go
  // on to its own comparison.
  std::vector<NameEntry> Names(std::string_view language, int64_t place,
                               std::optional<std::string_view> country) {
    auto names = names_->GetNames({}, "u2", language, place, country, false);
    EXPECT_TRUE(names) << names.error().Message();
    return names.value_or(std::vector<NameEntry>{});
  }

  // Order matters: the initialiser of names_ uses the three members above it, which are built
  // first because they are declared first. Destruction runs the other way, so the service goes
  // before its server and folder.
  TempFolder dir_;
  TileServer server_;
  base::LogCapture log_;
  std::shared_ptr<NameRetrieverService> names_;
};

TEST_F(NameRetrieverServiceTest, ANativeLanguageIsAnsweredFromTheNativeFile) {
  // Two German names show that the mark goes to the first alone, and the language-less "Wien" must
  // vanish as a repeat.
  server_.PutNative("u2", {{"de", {{kVienna, {"Wien", "Wean"}}}}, {"", {{kVienna, {"Wien"}}}}});
  EXPECT_THAT(Names("de", kVienna, "AT"),
              ElementsAre(NameEntry{"Wien", "de", true}, NameEntry{"Wean", "de", false}));
  // The native file has "de", so values_de.pb is not asked for.
  EXPECT_THAT(server_.Requests(), ElementsAre(TileServer::PathOf("u2", "values_native.pb")));
}

TEST_F(NameRetrieverServiceTest, AnotherLanguageComesFirstThenTheCountrysLanguages) {
  server_.PutNative("u2", {{"de", {{kVienna, {"Wien"}}}},
                           {"hu", {{kVienna, {"Bécs"}}}},
                           {"", {{kVienna, {"Wien", "Vienne"}}}}});
  // English is absent from the native file, so its own file is read. "Vienna" comes first but
  // unmarked, and the mark passes to "Wien", the first native name.
  server_.PutNames("u2", "en", {{kVienna, {"Vienna"}}});
  EXPECT_THAT(Names("en", kVienna, "AT"),
              ElementsAre(NameEntry{"Vienna", "en", false}, NameEntry{"Wien", "de", true},
                          NameEntry{"Bécs", "hu", false}, NameEntry{"Vienne", "", false}));
  // Without a country, only the language-less names follow.
  EXPECT_THAT(Names("en", kVienna, std::nullopt),
              ElementsAre(NameEntry{"Vienna", "en", false}, NameEntry{"Wien", "", true},
                          NameEntry{"Vienne", "", false}));
  EXPECT_THAT(Names("en", 1, "AT"), IsEmpty());  // a place no file lists
}

TEST_F(NameRetrieverServiceTest, CountryLanguageListsAreTakenAsTheTableHasThem) {
  // Place 2 has only a language-less name and is absent from the French file, so its one result
  // must come from the native file.
  server_.PutNative("u2", {{"zh", {{1, {"香港"}}}}, {"", {{2, {"Antarctica"}}}}});
  server_.PutNames("u2", "fr", {{1, {"Hong Kong"}}});
  // "zh" appears twice among Hong Kong's languages.
  EXPECT_THAT(Names("fr", 1, "HK"),
              ElementsAre(NameEntry{"Hong Kong", "fr", false}, NameEntry{"香港", "zh", true},
                          NameEntry{"香港", "zh", false}));
  // The one empty language of Antarctica takes the language-less names.
  EXPECT_THAT(Names("fr", 2, "AQ"), ElementsAre(NameEntry{"Antarctica", "", true}));
  // An unknown code and an empty one are both given but match no country. No country languages are
  // added then, which leaves out the "zh" name of place 1.
  for (std::string_view unknown : {"XX", ""}) {
    EXPECT_THAT(Names("fr", 1, unknown), ElementsAre(NameEntry{"Hong Kong", "fr", false}));
    EXPECT_EQ(names_->CountryIsoCodeToGeoNameId(unknown), 0);
  }
  EXPECT_EQ(names_->CountryIsoCodeToGeoNameId("AT"), 2782113);
}

TEST_F(NameRetrieverServiceTest, AMissingLanguageIsSkippedAndNotAskedForAgain) {
  server_.PutNative("u2", {{"de", {{kVienna, {"Wien"}}}}});
  server_.AnswerWith("u2", "values_en.pb", 404);
  // The first call meets the 404. The next two must give the same list without a new request,
  // although LoadOnce keeps no failures: the file layer below it remembers the answer.
  for (int call = 0; call < 3; ++call) {
    EXPECT_THAT(Names("en", kVienna, "AT"), ElementsAre(NameEntry{"Wien", "de", true}));
  }
  EXPECT_THAT(server_.Requests(), ElementsAre(TileServer::PathOf("u2", "values_native.pb"),
                                              TileServer::PathOf("u2", "values_en.pb")));
  EXPECT_THAT(log_.Text(), HasSubstr("Language package does not exist, skipping"));
  // The native file is known by now, which is enough for true whatever became of the English one.
  EXPECT_TRUE(names_->NameDataInCache("u2", "en"));
}

TEST_F(NameRetrieverServiceTest, FailuresOfTheNativeOrTheLanguageFileFailTheCall) {
  server_.AnswerWith("u2", "values_native.pb", 404);
  // An empty native file still counts as a success, so the call for u3 gets as far as the language
  // file and its 500.
  server_.PutNative("u3", {});
  server_.AnswerWith("u3", "values_en.pb", 500);
  // The 404 that is skipped for a language file fails the call when it concerns the native file,
  // and the caller can still recognise the error value.
  EXPECT_TRUE(names_->GetNames({}, "u2", "en", 1, "AT", false).error().Is(ErrLanguageMissing()));
  EXPECT_EQ(names_->GetNames({}, "u3", "en", 1, "AT", false).error().Message(),
            "invalid status code for geoHash u3 language en: 500");
  // Nothing of u4 is cached, so its native file must be requested from the stopped server.
  server_.Stop();
  EXPECT_THAT(names_->GetNames({}, "u4", "en", 1, "AT", false).error().Message(),
              HasSubstr("could not retrieve geo name for geoHash u4 language native: GET "));
}

TEST_F(NameRetrieverServiceTest, NamesAreDecodedOncePerProcessAndCachedOnDisk) {
  server_.PutNative("u2", {{"de", {{kVienna, {"Wien"}}}}});
  server_.PutNames("u2", "en", {{kVienna, {"Vienna"}}});
  // The check only looks and downloads nothing; the two requests counted at the end belong to the
  // first Names call.
  EXPECT_FALSE(names_->NameDataInCache("u2", "en"));
  EXPECT_EQ(Names("en", kVienna, "AT").size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/u2/values_en.pb"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/u2/values_native.pb"));
  // The native file alone answers the check, whatever the language.
  std::filesystem::remove(dir_.path() + "/u2/values_en.pb");
  EXPECT_TRUE(names_->NameDataInCache("u2", "fr"));

  // With the folder and the server both gone, only the decoded maps in memory can answer.
  std::filesystem::remove_all(dir_.path() + "/u2");
  server_.Stop();
  EXPECT_EQ(Names("en", kVienna, "AT").size(), 2u);
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(NameRetrieverServiceTest, ConcurrentCallersOfOneUncachedCellAllGetTheNames) {
  server_.PutNative("u2", {{"de", {{kVienna, {"Wien"}}}}});
  server_.PutNames("u2", "en", {{kVienna, {"Vienna"}}});
  std::atomic<int> ok = 0;
  std::vector<std::thread> threads;
  // Threads that miss together may each load the files, so the test counts complete answers and
  // makes no claim about the number of requests.
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      const auto names = names_->GetNames({}, "u2", "en", kVienna, "AT", false);
      if (names && names->size() == 2) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 6);
}

TEST_F(NameRetrieverServiceTest, LanguageCodesAndGeohashesAreCheckedBeforeUse) {
  // "native" has to be refused as well: as a language code it would name the native file, which a
  // different codec decodes.
  for (const char* bad : {"EN", "e", "de-AT", "../x", "native", "toolongcode"}) {
    EXPECT_THAT(names_->GetNames({}, "u2", bad, 1, std::nullopt, false).error().Message(),
                HasSubstr("invalid language code"))
        << bad;
    EXPECT_FALSE(names_->NameDataInCache("u2", bad));
  }
  EXPECT_THAT(names_->GetNames({}, "../u2", "en", 1, std::nullopt, false).error().Message(),
              HasSubstr("invalid geohash"));
  // Every refusal above happened before a request was made.
  EXPECT_THAT(server_.Requests(), IsEmpty());
}

TEST(NewNameRetrieverServiceTest, AFolderThatCannotBeMadeIsAnError) {
  TempFolder dir;
  // A plain file where a parent folder is needed makes the creation fail whatever rights the user
  // has.
  std::ofstream(dir.path() + "/file") << "x";
  base::LogCapture log;
  // The endpoint is not contacted, since the factory gives up at the folder.
  const auto names = NewNameRetrieverService(
      dir.path() + "/file/sub", "http://127.0.0.1:1", std::make_shared<TileClient>(),
      std::make_shared<NameCodec>(), std::make_shared<MultiLangCodec>(), log.logger());
  ASSERT_FALSE(names);
  EXPECT_THAT(names.error().Message(), HasSubstr("could not create cache directory: mkdir "));
}

}  // namespace
}  // namespace brendolax::geocoding
