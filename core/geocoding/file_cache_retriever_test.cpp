/*
 * Runs the retriever with its real client and codec against a test server and a temporary folder,
 * so that requests, files and errors can be checked together. Each test has its own folder and
 * server. Within a test, a new Retriever stands for a new run: the files stay, while failures
 * remembered in memory are gone. The server's request list shows which answers came from disk or
 * memory.
 */
#include "core/geocoding/file_cache_retriever.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/base/testing/temp_folder.h"
#include "core/geocoding/memory_cache_retriever.h"
#include "core/geocoding/testing/tile_server.h"

namespace brendolax::geocoding {
namespace {

using base::testing::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TileServer;

const std::string kTilePath = TileServer::PathOf("u2", "location.pb");

GeoHashData Vienna() {
  GeoHashData tile;
  tile.cities = {{{48.2f, 16.37f}, 2761369, 0, LocationCategory::kCity}};
  return tile;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type and leaves the permission bits.
  return st.st_mode & 0777;
}

class FileCacheRetrieverTest : public ::testing::Test {
 protected:
  // Each call builds a new client and failure memory over the same cache folder.
  std::shared_ptr<FileCacheRetriever> Retriever(const std::string& base_url) {
    return NewCacheRetriever(dir_.path() + "/cache", base_url, std::make_shared<TileClient>(),
                             std::make_shared<LocationCodec>())
        .value();
  }
  std::string TileFile() const { return dir_.path() + "/cache/u2/location.pb"; }

  TempFolder dir_;
  TileServer server_;
};

TEST_F(FileCacheRetrieverTest, DownloadsOnceAndServesFromTheFolderAfterwards) {
  server_.PutTile("u2", Vienna());
  auto retriever = Retriever(server_.BaseUrl());
  EXPECT_FALSE(retriever->GeoHashDataInCache("u2"));
  EXPECT_EQ(*retriever->GetGeoHashData({}, "u2").value(), Vienna());
  EXPECT_TRUE(retriever->GeoHashDataInCache("u2"));
  EXPECT_EQ(Mode(dir_.path() + "/cache"), 0700);
  EXPECT_EQ(Mode(dir_.path() + "/cache/u2"), 0700);
  EXPECT_EQ(Mode(TileFile()), 0644);
  // Nothing but the tile: the temporary file was renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path() + "/cache/u2"), {}), 1);

  // A later run, offline, reads the file.
  server_.Stop();
  // A new object has no tile or failure in memory, so its answer can only come from the folder.
  auto offline = Retriever(server_.BaseUrl());
  const std::string extra[] = {"u3"};
  EXPECT_EQ(*offline->GetGeoHashData({}, "u2", extra).value(), Vienna());
  // Still the single request of the first run: neither the offline read nor the extra cell "u3"
  // caused another.
  EXPECT_THAT(server_.Requests(), ElementsAre(kTilePath));
}

TEST_F(FileCacheRetrieverTest, StatusesOtherThan200WriteNothing) {
  server_.AnswerWith("u2", "location.pb", 500);
  server_.AnswerWith("u3", "location.pb", 404);
  auto retriever = Retriever(server_.BaseUrl());
  EXPECT_EQ(retriever->GetGeoHashData({}, "u2").error().Message(), "invalid status code: 500");
  EXPECT_TRUE(retriever->GetGeoHashData({}, "u3").error().Is(ErrTileMissing()));
  // Not even the cell folder exists, because it is created only after a body was accepted.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/cache/u2"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/cache/u3"));

  // A 500 may pass; a 404 is the endpoint's answer for the process's life, so asking
  // again would only single the cell out.
  EXPECT_FALSE(retriever->GeoHashDataInCache("u2"));
  EXPECT_TRUE(retriever->GeoHashDataInCache("u3"));
  EXPECT_FALSE(retriever->GetGeoHashData({}, "u2"));
  EXPECT_EQ(retriever->GetGeoHashData({}, "u3").error().Message(), "invalid status code: 404");
  // Two requests for "u2", whose 500 is not remembered, and one for "u3", whose second answer came
  // from memory.
  EXPECT_EQ(server_.Requests().size(), 3u);
}

TEST_F(FileCacheRetrieverTest, ABodyThatIsNoTileIsNeverCachedAndNotAskedForAgainInTheRun) {
  // An empty reply would decode as a cell without any place, and erase every location in
  // it for good.
  for (const char* body : {"", "\xff\xff\xff"}) {
    server_.Put("u2", "location.pb", body);
    server_.ClearRequests();
    // Each round needs a new retriever: the first body's failure is remembered under the same path
    // and would answer the second round without a request.
    auto retriever = Retriever(server_.BaseUrl());
    const auto refused = retriever->GetGeoHashData({}, "u2");
    ASSERT_FALSE(refused) << body;
    // Only the empty body is refused by the retriever's own check, with a fixed text; the other
    // message is the decoder's.
    if (*body == '\0') {
      EXPECT_EQ(refused.error().Message(), "empty tile for geoHash u2");
    }
    EXPECT_FALSE(std::filesystem::exists(TileFile())) << body;

    // Asking again (and hiding it among new decoys) would get the same bytes.
    EXPECT_TRUE(retriever->GeoHashDataInCache("u2")) << body;
    EXPECT_EQ(retriever->GetGeoHashData({}, "u2").error().Message(), refused.error().Message());
    EXPECT_THAT(server_.Requests(), ElementsAre(kTilePath)) << body;
  }

  // Once the endpoint serves the tile, the next run has the cell.
  server_.PutTile("u2", Vienna());
  // The failure lived in the earlier object, so this one asks the endpoint again.
  EXPECT_EQ(*Retriever(server_.BaseUrl())->GetGeoHashData({}, "u2").value(), Vienna());
}

TEST_F(FileCacheRetrieverTest, ACachedFileThatIsNoTileIsRemovedAndFetchedByTheNextCall) {
  server_.PutTile("u2", Vienna());
  for (const char* bytes : {"", "\xff\xff\xff"}) {
    server_.ClearRequests();
    auto retriever = Retriever(server_.BaseUrl());
    std::filesystem::create_directories(dir_.path() + "/cache/u2");
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // the retriever reads. In the second round it overwrites the good tile left by the first.
    std::ofstream(TileFile()) << bytes;
    // Not fetched at once: the caller hides the request among decoys first.
    const auto damaged = retriever->GetGeoHashData({}, "u2");
    ASSERT_FALSE(damaged);
    EXPECT_TRUE(damaged.error().Is(ErrCachedFileDamaged())) << damaged.error().Message();
    EXPECT_FALSE(std::filesystem::exists(TileFile()));
    // Damage on disk is not remembered as a failure, so the cell counts as unknown again and the
    // next call may download it.
    EXPECT_FALSE(retriever->GeoHashDataInCache("u2"));
    EXPECT_THAT(server_.Requests(), IsEmpty());

    EXPECT_EQ(*retriever->GetGeoHashData({}, "u2").value(), Vienna());
    // The response body is stored as received, not encoded anew from the decoded tile.
    EXPECT_EQ(ReadFile(TileFile()), LocationCodec().Encode(Vienna()).value());
    EXPECT_THAT(server_.Requests(), ElementsAre(kTilePath));
  }
}

TEST_F(FileCacheRetrieverTest, OfflineWithoutTheFileFails) {
  server_.Stop();
  auto retriever = Retriever(server_.BaseUrl());
  const auto tile = retriever->GetGeoHashData({}, "u2");
  ASSERT_FALSE(tile);
  EXPECT_THAT(tile.error().Message(),
              HasSubstr("could not retrieve geohash data for geoHash u2: GET "));
  // The transport error stays reachable by type through the message wrapped around it.
  EXPECT_NE(tile.error().As<EndpointUnreachable>(), nullptr);
  // Its failure is known without the network for a while: no request is worth a batch.
  EXPECT_TRUE(retriever->GeoHashDataInCache("u2"));
  EXPECT_FALSE(std::filesystem::exists(TileFile()));
}

TEST_F(FileCacheRetrieverTest, TextsThatAreNoGeohashNeverReachAPath) {
  auto retriever = Retriever(server_.BaseUrl());
  // A parent folder, an empty text, a capital letter and an inner slash must each be refused
  // before a path or address is built.
  for (const char* bad : {"../u2", "", "U2", "u2/x"}) {
    EXPECT_FALSE(retriever->GeoHashDataInCache(bad)) << bad;
    EXPECT_THAT(retriever->GetGeoHashData({}, bad).error().Message(), HasSubstr("invalid geohash"));
  }
  EXPECT_THAT(server_.Requests(), IsEmpty());
}

TEST_F(FileCacheRetrieverTest, TheCacheFolderMustBeCreatable) {
  // A regular file where a parent folder is needed makes the creation fail whatever the
  // permissions are.
  std::ofstream(dir_.path() + "/file") << "x";
  EXPECT_FALSE(NewCacheRetriever(dir_.path() + "/file/cache", server_.BaseUrl(),
                                 std::make_shared<TileClient>(),
                                 std::make_shared<LocationCodec>()));
}

TEST_F(FileCacheRetrieverTest, MemoryCacheKeepsDecodedTilesAndAsksTheFolderFirst) {
  server_.PutTile("u2", Vienna());
  auto files = Retriever(server_.BaseUrl());
  // Loads through the file retriever alone, so the folder has the tile while the memory cache is
  // still empty.
  ASSERT_TRUE(files->GetGeoHashData({}, "u2"));
  MemoryCacheRetriever memory(files);
  // Known from the folder before it was ever loaded into memory.
  EXPECT_TRUE(memory.GeoHashDataInCache("u2"));
  const TileRef first = memory.GetGeoHashData({}, "u2").value();
  // With the folder gone, a lookup that went past memory would need a second request, which the
  // count at the end rules out.
  std::filesystem::remove_all(dir_.path() + "/cache/u2");
  EXPECT_TRUE(memory.GeoHashDataInCache("u2"));
  // Compares the shared pointers, not the contents, so an equal tile decoded again would fail.
  EXPECT_EQ(memory.GetGeoHashData({}, "u2").value(), first);  // the same shared tile
  EXPECT_EQ(server_.Requests().size(), 1u);
}

// The number of requests is left unchecked, since the file retriever does not join simultaneous
// downloads. Each writer renames its own complete file into place, so the final file is whole
// whichever comes last.
TEST_F(FileCacheRetrieverTest, ConcurrentMissesOfOneCellAllSucceed) {
  server_.PutTile("u2", Vienna());
  MemoryCacheRetriever memory(Retriever(server_.BaseUrl()));
  std::vector<std::thread> threads;
  std::atomic<int> ok = 0;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      // Compares the tile's contents, since threads that miss together may each decode their own
      // copy.
      if (auto tile = memory.GetGeoHashData({}, "u2"); tile && **tile == Vienna()) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 6);
  EXPECT_EQ(ReadFile(TileFile()), LocationCodec().Encode(Vienna()).value());
}

}  // namespace
}  // namespace brendolax::geocoding
