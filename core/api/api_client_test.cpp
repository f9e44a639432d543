/*
 * Runs the API client against a fake service and checks both sides: what the service receives and
 * what the caller gets back. A table of operations, with the method, target and body expected of
 * them, drives the first two tests, one for the request sent and one for the statuses refused. The
 * remaining tests cover escaping of query values, conflict replies, decoding, failures before or
 * without an answer, and what may appear in the log. A test starts its own service and client, so
 * replies set in one do not reach another.
 */
#include "core/api/api_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/api/rest_client_error.h"
#include "core/api/testing/fake_service.h"
#include "core/base/testing/log_capture.h"
#include "core/crypto/base64.h"

namespace brendolax::api {
namespace {

using testing::FakeReply;
using testing::FakeService;
using ::testing::HasSubstr;
using ::testing::Not;

const base::Context kCtx = base::Context::Background();

// Two overloads, so that the wrapper in EveryOperation can turn either kind of result into a bool.
template <class T>
bool Succeeded(const base::Result<T>& r) {
  return r.has_value();
}
// Looks at the error and not at the status: a 409 that brought its record counts as a success.
template <class T>
bool Succeeded(const StatusResult<T>& r) {
  return !r.error;
}

// One operation with what the service must see of it.
struct Call {
  // Shown through SCOPED_TRACE, which tells which row a failed check belongs to.
  std::string name;
  // Gives back whether the call succeeded; the reply itself is dropped, as the rows are about the
  // request.
  std::function<bool(ApiClient&)> run;
  std::string method;
  std::string target;  // path and query as sent
  std::string body;    // as sent; empty for none
};

// Shared by the two table tests below. A new operation needs a row here, and its method and path
// must also be among the fake service's default endpoints, where the status test looks them up.
std::vector<Call> EveryOperation() {
  const PageRequest page{"c1", 2000, "updatedAt", "asc"};
  // Compared as text, so the order of the parameters counts as well as their values.
  const std::string page_query = "?cursor=c1&sortField=updatedAt&sortDirection=asc&count=2000";
  // Makes a bool function of a lambda with any result type. The inner lambda holds f by value,
  // because it is stored in the table and outlives this call.
  auto op = [](auto f) { return [f](ApiClient& c) { return Succeeded(f(c)); }; };
  return {
      {"KdfParams", op([](ApiClient& c) { return c.KdfParams(kCtx, "a@b.c"); }), "POST",
       "/api/v1/account/kdf", R"({"email":"a@b.c"})"},
      {"Login", op([](ApiClient& c) {
         // Filled by position: email, auth token, second factor. The expected body lists them by
         // key instead.
         return c.Login(kCtx, {"a@b.c", "tok", "123456"});
       }),
       "POST", "/api/v1/account/login",
       R"({"authToken":"tok","email":"a@b.c","secondFactor":"123456"})"},
      {"GetLoginInfo", op([](ApiClient& c) { return c.GetLoginInfo(kCtx); }), "GET",
       "/api/v1/account/login", ""},
      {"AccountInfo", op([](ApiClient& c) { return c.AccountInfo(kCtx); }), "GET",
       "/api/v1/account", ""},
      {"GetAccount", op([](ApiClient& c) { return c.GetAccount(kCtx); }), "GET", "/api/v1/account",
       ""},
      {"GetReferrals", op([](ApiClient& c) { return c.GetReferrals(kCtx); }), "GET",
       "/api/v1/account/referrals", ""},
      {"UpdateSettings", op([](ApiClient& c) {
         // From the outside in, the braces are the request record, its map and one entry of the
         // map.
         return c.UpdateSettings(kCtx, {{{"faceSync", true}}});
       }),
       "PUT", "/api/v1/account/feature-settings", R"({"featureFlags":{"faceSync":true}})"},
      {"Logout", op([](ApiClient& c) { return c.Logout(kCtx); }), "POST", "/api/v1/account/logout",
       ""},
      {"ResetAccount", op([](ApiClient& c) { return c.ResetAccount(kCtx); }), "PUT",
       "/api/v1/account/reset", ""},
      {"ServerInfo", op([](ApiClient& c) { return c.ServerInfo(kCtx); }), "GET", "/api/v1/version",
       ""},
      {"CreatePhotoMediaRequest",
       op([](ApiClient& c) { return c.CreatePhotoMediaRequest(kCtx, {}); }), "POST",
       "/api/v1/media",
       R"({"aspectRatio":0.0,"collectionId":"0","cryKey":null,"cryMeta":null,"format":0,)"
       R"("hidden":false,"liked":false,"timestamp":"0001-01-01T00:00:00Z","type":0,"uploadSizes":{}})"},
      {"CreateVideoMediaRequest",
       op([](ApiClient& c) { return c.CreateVideoMediaRequest(kCtx, {}); }), "POST",
       "/api/v1/media/video",
       R"({"aspectRatio":0.0,"chunks":{},"collectionId":"0","cryKey":null,"cryMeta":null,)"
       R"("format":2,"hidden":false,"liked":false,"preview":{"uploadSizes":{}},)"
       R"("timestamp":"0001-01-01T00:00:00Z","type":1})"},
      {"ConfirmUpload", op([](ApiClient& c) {
         // The largest uint64_t, 2^64 - 1. Passing through a signed type or a double would change
         // it, so this row shows that checksums go out exactly.
         return c.ConfirmUpload(kCtx, ID(77), {{"a/orig", 18446744073709551615u}});
       }),
       "PUT", "/api/v1/media/confirm-upload?id=77",
       R"({"checksums":{"a/orig":18446744073709551615}})"},
      {"SyncMedia", op([page](ApiClient& c) { return c.SyncMedia(kCtx, page); }), "GET",
       "/api/v1/sync/media" + page_query, ""},
      {"GetAnonymousUploads", op([](ApiClient& c) { return c.GetAnonymousUploads(kCtx); }), "GET",
       "/api/v1/sync/media/anonymous-uploads", ""},
      {"AddDefaultKey", op([](ApiClient& c) {
         // The body is a bare array, not an object with a named list. Bytes go out as Base64: the
         // single byte 1 becomes "AQ==".
         return c.AddDefaultKey(kCtx, {{ID(5), Bytes{1}}});
       }),
       "POST", "/api/v1/media/default-key", R"([{"cryKey":"AQ==","mediaId":"5"}])"},
      {"TrashMedias", op([](ApiClient& c) {
         // Identifiers travel as JSON strings, unlike plain numbers such as the version in the
         // push row below.
         return c.TrashMedias(kCtx, {{ID(1), ID(2)}});
       }),
       "PUT", "/api/v1/media/trash", R"({"mediaIds":["1","2"]})"},
      {"EmptyTrash", op([](ApiClient& c) { return c.EmptyTrash(kCtx, {{ID(3)}}); }), "DELETE",
       "/api/v1/media", R"({"mediaIds":["3"]})"},
      {"PushMediaChanges", op([](ApiClient& c) {
         // Metadata that is set but empty goes out as "", whereas the unset metadata in the two
         // media creation rows goes out as null.
         return c.PushMediaChanges(kCtx, {{ID(4), MediaStatus::kTrashed, Bytes{}, false, true, 2}});
       }),
       "PUT", "/api/v1/media/push",
       R"([{"cryMeta":"","hidden":true,"liked":false,"mediaId":"4","status":2,"version":2}])"},
      {"GetHLSRep", op([](ApiClient& c) { return c.GetHLSRep(kCtx, ID(8), "1920le"); }), "GET",
       "/api/v1/hls/rep?rep=1920le&id=8", ""},
      {"CreateCollection", op([](ApiClient& c) {
         // The name and the key hold different bytes, so swapping them would show: 1 becomes
         // "AQ==" and 2 becomes "Ag==". The missing cover is sent as null and not left out.
         return c.CreateCollection(kCtx, {Bytes{1}, Bytes{2}, std::nullopt});
       }),
       "POST", "/api/v1/collection", R"({"coverMediaId":null,"cryKey":"Ag==","cryName":"AQ=="})"},
      {"UpdateCollection", op([](ApiClient& c) {
         return c.UpdateCollection(kCtx, {ID(6), Bytes{1}, ID(9), 3});
       }),
       "PUT", "/api/v1/collection",
       R"({"coverMediaId":"9","cryName":"AQ==","id":"6","version":3})"},
      {"DeleteCollection", op([](ApiClient& c) { return c.DeleteCollection(kCtx, ID(6)); }),
       "DELETE", "/api/v1/collection?id=6", ""},
      {"AddToCollection", op([](ApiClient& c) {
         // The collection comes first here and the media second.
         return c.AddToCollection(kCtx, {{ID(6), ID(7), Bytes{1}}});
       }),
       "POST", "/api/v1/collection/media",
       R"([{"collectionId":"6","cryKey":"AQ==","mediaId":"7"}])"},
      {"AddMediaToCollection", op([](ApiClient& c) {
         // Sends the same request as the row above; the two operations differ in the type of their
         // argument.
         return c.AddMediaToCollection(kCtx, {{ID(6), ID(7), Bytes{1}}});
       }),
       "POST", "/api/v1/collection/media",
       R"([{"collectionId":"6","cryKey":"AQ==","mediaId":"7"}])"},
      {"RemoveMediaFromCollection", op([](ApiClient& c) {
         // The media comes first here, the reverse of the rows that add, yet the body again names
         // collection 6 and media 7.
         return c.RemoveMediaFromCollection(kCtx, {{ID(7), ID(6)}});
       }),
       "DELETE", "/api/v1/collection/media", R"([{"collectionId":"6","mediaId":"7"}])"},
      {"SyncCollection", op([page](ApiClient& c) { return c.SyncCollection(kCtx, page); }), "GET",
       "/api/v1/sync/collection" + page_query, ""},
      {"SyncCollectionMedia",
       op([page](ApiClient& c) { return c.SyncCollectionMedia(kCtx, page); }), "GET",
       "/api/v1/sync/collection/media" + page_query, ""},
      {"CreateAdHocShare", op([](ApiClient& c) { return c.CreateAdHocShare(kCtx, {}); }), "POST",
       "/api/v1/share/adhoc",
       R"({"accessKey":null,"collection":{"coverMediaId":null,"cryKey":null,"cryName":null},)"
       R"("cryKey":null,"cryPassword":null,"medias":[],"permission":0,"validUntil":null})"},
      {"CreateCollectionShare", op([](ApiClient& c) { return c.CreateCollectionShare(kCtx, {}); }),
       "POST", "/api/v1/share",
       R"({"accessKey":null,"collectionId":"0","cryKey":null,"cryPassword":null,)"
       R"("permission":0,"validUntil":null})"},
      {"ShareKdfParams", op([](ApiClient& c) { return c.ShareKdfParams(kCtx, ID(11)); }), "GET",
       "/api/v1/share/kdf?shareId=11", "null"},
      {"GetShare", op([](ApiClient& c) {
         // These bytes split into the six-bit groups 62, 63, 63, 62, which is "+//+" in Base64.
         // Both characters need escaping in a query, hence %2B%2F%2F%2B.
         return c.GetShare(kCtx, ID(11), Bytes{0xfb, 0xff, 0xfe});
       }),
       "GET", "/api/v1/share?shareId=11&accessKey=%2B%2F%2F%2B", ""},
      {"UpdateShare", op([](ApiClient& c) {
         // The permission goes out as its number, here 1, and a missing end date as null.
         return c.UpdateShare(kCtx, {ID(11), CollectionPermission::kMembersMayAdd, std::nullopt});
       }),
       "PUT", "/api/v1/share", R"({"id":"11","permission":1,"validUntil":null})"},
      {"DeleteShare", op([](ApiClient& c) { return c.DeleteShare(kCtx, ID(11)); }), "DELETE",
       "/api/v1/share?shareId=11", ""},
      {"LeaveShare", op([](ApiClient& c) { return c.LeaveShare(kCtx, ID(6)); }), "DELETE",
       "/api/v1/share?collectionId=6", ""},
      {"GetCreatedShares", op([](ApiClient& c) { return c.GetCreatedShares(kCtx); }), "GET",
       "/api/v1/share/created", ""},
      {"ReceiveShare", op([](ApiClient& c) {
         // Different bytes again tell the access key, 1, from the other key, 2.
         return c.ReceiveShare(kCtx, {ID(11), Bytes{1}, Bytes{2}});
       }),
       "POST", "/api/v1/share/receive", R"({"accessKey":"AQ==","cryKey":"Ag==","id":"11"})"},
      {"SyncReceivedShares", op([page](ApiClient& c) { return c.SyncReceivedShares(kCtx, page); }),
       "GET", "/api/v1/sync/share/received" + page_query, ""},
      {"SyncReceivedShareMedia",
       op([page](ApiClient& c) { return c.SyncReceivedShareMedia(kCtx, page); }), "GET",
       "/api/v1/sync/share/media" + page_query, ""},
      {"CreateSearchLabels",
       op([](ApiClient& c) { return c.CreateSearchLabels(kCtx, {{Bytes{1}}}); }), "POST",
       "/api/v1/search-label", R"([{"cryLabel":"AQ=="}])"},
      {"UpdateSearchLabels", op([](ApiClient& c) {
         // The delete mark is sent just when it is true: the first entry has no such key in the
         // body, the second has.
         return c.UpdateSearchLabels(kCtx, {{ID(5), Bytes{1}, false}, {ID(6), Bytes{2}, true}});
       }),
       "PATCH", "/api/v1/search-label",
       R"([{"cryLabel":"AQ==","id":"5"},{"cryLabel":"Ag==","delete":true,"id":"6"}])"},
      {"RemoveSearchLabels", op([](ApiClient& c) {
         // Several ids share one parameter, joined by commas that are not escaped. The row after
         // this one shows that an empty list still sends "id=" with nothing behind it.
         return c.RemoveSearchLabels(kCtx, {ID(5), ID(12)});
       }),
       "DELETE", "/api/v1/search-label?id=5,12", ""},
      {"RemoveNoSearchLabels", op([](ApiClient& c) { return c.RemoveSearchLabels(kCtx, {}); }),
       "DELETE", "/api/v1/search-label?id=", ""},
      {"PurgeDeletedSearchLabels",
       op([](ApiClient& c) { return c.PurgeDeletedSearchLabels(kCtx); }), "DELETE",
       "/api/v1/search-label/purge", ""},
      {"SyncSearchLabels", op([page](ApiClient& c) { return c.SyncSearchLabels(kCtx, page); }),
       "GET", "/api/v1/sync/search-label?cursor=c1&count=2000", ""},
  };
}

TEST(ApiClientTest, EveryOperationSendsItsMethodPathAndBody) {
  FakeService service;
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger());
  for (const Call& call : EveryOperation()) {
    SCOPED_TRACE(call.name);
    // Forgets the previous row's request, so that the count of one below speaks for this row alone
    // and would reveal a repeated or additional request.
    service.ClearRequests();
    EXPECT_TRUE(call.run(client));
    // Must hold before the next line, which dereferences the last request.
    ASSERT_EQ(service.RequestCount(), 1u);
    const auto request = *service.LastRequest();
    EXPECT_EQ(request.method, call.method);
    // The fake service keeps path and query apart; they are joined again here, with a question
    // mark just where there is a query.
    EXPECT_EQ(request.path + (request.query.empty() ? "" : "?" + request.query), call.target);
    EXPECT_EQ(request.body, call.body);
  }
}

// Each operation accepts exactly its own status: 200 where 204 is due fails, and the
// other way round, and so does a 201.
TEST(ApiClientTest, EveryOperationRefusesAnyOtherStatus) {
  FakeService service;
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger());
  for (const Call& call : EveryOperation()) {
    SCOPED_TRACE(call.name);
    // Without a question mark find returns npos, and substr then keeps the whole target.
    const std::string path = call.target.substr(0, call.target.find('?'));
    const auto& defaults = testing::DefaultEndpoints();
    const auto expected = std::ranges::find_if(
        defaults, [&](const auto& e) { return e.method == call.method && e.path == path; });
    // Stops the test if a row has no default endpoint; otherwise the end iterator would be
    // dereferenced below.
    ASSERT_NE(expected, defaults.end());
    // A 409 does not belong in this list: the calls that create media take it as a conflict with a
    // record, not as a failure.
    for (int status : {200, 201, 204}) {
      if (status == expected->status) continue;
      // Keeps the body that goes with the right status, so a refusal can come from the status
      // alone.
      service.SetReply(call.method, path, FakeReply{status, std::string(expected->body)});
      EXPECT_FALSE(call.run(client)) << status;
    }
    // Puts the usual reply back, since rows can share an endpoint, as AccountInfo and GetAccount
    // do.
    service.SetReply(call.method, path, FakeReply{expected->status, std::string(expected->body)});
  }
}

TEST(ApiClientTest, QueryValuesReachTheServiceUnchanged) {
  FakeService service;
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger());
  // Sent raw, these characters would change the query: & starts a new parameter, # ends the query,
  // + reads as a space and % opens an escape.
  const std::string cursor = "a&count=1#frag b+c/=%";
  ASSERT_TRUE(client.SyncMedia(kCtx, PageRequest{cursor, 1000, "", ""}));
  auto request = *service.LastRequest();
  // The space goes out as + and the real plus as %2B, so the two stay distinct. Empty sort values
  // are still sent, as names with nothing after the equals sign.
  EXPECT_EQ(request.query,
            "cursor=a%26count%3D1%23frag+b%2Bc%2F%3D%25&sortField=&sortDirection=&count=1000");
  EXPECT_EQ(request.QueryValue("cursor"), cursor);
  EXPECT_EQ(request.QueryValue("count"), "1000");

  // Sort values are given on purpose here: the checks below expect them to be missing from the
  // request.
  ASSERT_TRUE(client.SyncSearchLabels(kCtx, PageRequest{cursor, 5, "updatedAt", "asc"}));
  request = *service.LastRequest();
  EXPECT_EQ(request.QueryValue("cursor"), cursor);
  EXPECT_FALSE(request.QueryValue("sortField"));
  EXPECT_FALSE(request.QueryValue("sortDirection"));

  // Base64 of these bytes holds "+", "/" and "=".
  const Bytes access_key = {0xfb, 0xef, 0xff, 0x01};
  // Guards the sample itself. The first three bytes give the groups 62, 62, 63, 63, so "++//", and
  // the lone 1 gives "AQ==" with its padding.
  ASSERT_EQ(crypto::Base64Encode(access_key), "++//AQ==");
  ASSERT_TRUE(client.GetShare(kCtx, ID(3), access_key));
  request = *service.LastRequest();
  EXPECT_EQ(request.query, "shareId=3&accessKey=%2B%2B%2F%2FAQ%3D%3D");
  // Undoes both steps, the escaping and the Base64, and must arrive at the original bytes.
  EXPECT_EQ(crypto::Base64Decode(*request.QueryValue("accessKey")).value(), access_key);

  ASSERT_TRUE(client.GetHLSRep(kCtx, ID(8), "a&b"));
  EXPECT_EQ(service.LastRequest()->query, "rep=a%26b&id=8");
}

TEST(ApiClientTest, IdentifiersInAddressesAreUnsignedDecimals) {
  FakeService service;
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger());
  // An identifier is signed in memory but written as unsigned: -5 becomes 2^64 - 5, which is
  // 18446744073709551611.
  ASSERT_TRUE(client.DeleteCollection(kCtx, ID(-5)));
  EXPECT_EQ(service.LastRequest()->query, "id=18446744073709551611");
}

TEST(ApiClientTest, StatusOperationsReportConflictsWithTheirRecord) {
  FakeService service;
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger());

  Media existing;
  existing.default_fields.id = ID(31);
  // The conflict body is the bare media record that already exists; the client places it in the
  // media member of the reply.
  service.EnqueueReply("POST", "/api/v1/media", FakeReply{409, testing::WireJson(existing)});
  auto conflict = client.CreatePhotoMediaRequest(kCtx, {});
  EXPECT_EQ(conflict.status, 409);
  EXPECT_FALSE(conflict.error);
  ASSERT_TRUE(conflict.reply);
  EXPECT_EQ(conflict.reply->media.default_fields.id.Value(), 31);

  // A conflict without a record is an error of decoding, not of status: the status stays 409, and
  // the error is no RestClientError, so As gives null.
  service.EnqueueReply("POST", "/api/v1/media", FakeReply{409, ""});
  auto empty = client.CreatePhotoMediaRequest(kCtx, {});
  EXPECT_EQ(empty.status, 409);
  ASSERT_TRUE(empty.error);
  EXPECT_THAT(empty.error->Message(), HasSubstr("unexpected end of input"));
  EXPECT_EQ(empty.error->As<RestClientError>(), nullptr);

  // Other statuses bring no reply, and the error is a RestClientError that carries the code.
  service.EnqueueReply("POST", "/api/v1/media/video", FakeReply{507, "quota"});
  auto full = client.CreateVideoMediaRequest(kCtx, {});
  EXPECT_EQ(full.status, 507);
  EXPECT_FALSE(full.reply);
  ASSERT_TRUE(full.error);
  EXPECT_EQ(full.error->As<RestClientError>()->status_code, 507);

  // The status is the one the service sent even when the body cannot be decoded, so a 200 alone
  // does not prove that a reply is there.
  service.EnqueueReply("PUT", "/api/v1/media/confirm-upload", FakeReply{200, "not json"});
  auto undecodable = client.ConfirmUpload(kCtx, ID(1), {});
  EXPECT_EQ(undecodable.status, 200);
  EXPECT_TRUE(undecodable.error);

  // Nothing is expected to listen on this port, so the connection itself fails. The status still
  // reads 200, which is why a caller must look at the error before the status.
  ApiClient nowhere("http://127.0.0.1:1", "agent", base::DefaultLogger());
  auto unreachable = nowhere.CreatePhotoMediaRequest(kCtx, {});
  EXPECT_EQ(unreachable.status, 200);
  EXPECT_TRUE(unreachable.error);
}

TEST(ApiClientTest, RepliesAreDecodedAndTextRepliesKeptAsSent) {
  FakeService service;
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger());
  service.SetReply("GET", "/api/v1/version", FakeReply{200, "{\"version\": \"9.1\" }\n"});
  // The spaces inside the braces and the final newline must survive, which they would not if the
  // text were decoded and written again.
  EXPECT_EQ(client.ServerInfo(kCtx).value(), "{\"version\": \"9.1\" }\n");

  // A refused playlist gives this short message, without the address or the body of the reply.
  service.SetReply("GET", "/api/v1/hls/rep", FakeReply{404, "missing"});
  auto playlist = client.GetHLSRep(kCtx, ID(1), "orig");
  ASSERT_FALSE(playlist);
  EXPECT_EQ(playlist.error().Message(), "received status 404 != 200");

  // The text after the closing brace is deliberate: decoding stops at the end of the first JSON
  // value and ignores the rest.
  service.SetReply(
      "GET", "/api/v1/sync/media",
      FakeReply{
          200, R"({"nextCursor":"n2","hasNext":true,"queryTime":"2026-03-04T05:06:07Z",)"
               R"("result":[{"i":"1","u":"2026-01-01T00:00:00Z","a":0.75,"k":"AQ=="}]} trailing)"});
  auto page = client.SyncMedia(kCtx, PageRequest{});
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ(page->next_cursor, "n2");
  EXPECT_TRUE(page->has_next);
  ASSERT_EQ(page->result.size(), 1u);
  // 0.75 has an exact binary form, so comparing floats for equality is sound here.
  EXPECT_EQ(page->result[0].media.aspect_ratio, 0.75f);
  EXPECT_EQ(page->result[0].cry_key, (Bytes{1}));

  // An empty body is an error even with the right status, as a record was expected.
  service.SetReply("GET", "/api/v1/account", FakeReply{200, ""});
  auto account = client.AccountInfo(kCtx);
  ASSERT_FALSE(account);
  EXPECT_THAT(account.error().Message(), HasSubstr("unexpected end of input"));

  // A null id is refused, although a reply that leaves the id out is accepted, as the account
  // reply in AccountBodiesNeverReachTheLog shows.
  service.SetReply("GET", "/api/v1/account", FakeReply{200, R"({"id":null})"});
  EXPECT_FALSE(client.AccountInfo(kCtx));
}

TEST(ApiClientTest, SecretsNeverReachTheLog) {
  FakeService service;
  base::LogCapture log;
  ApiClient client(service.BaseUrl(), "agent", log.logger());
  const std::string auth_token = "c2HcmhB7GRW0rGyoiC7qII5yQEHy";
  const std::string api_key = "api-key-5f1c2d";
  const Bytes access_key = {0xfb, 0xef, 0xff, 0x01, 0x42};
  // The key is searched for in two forms, as plain Base64 and as escaped in an address, because a
  // log line could hold either.
  const std::string access_text = crypto::Base64Encode(access_key);
  const std::string access_query = "%2B%2B%2F%2FAUI%3D";

  service.SetReply("POST", "/api/v1/account/login",
                   FakeReply{200, R"({"id":"1","apiKey":")" + api_key + R"("})"});
  auto login = client.Login(kCtx, LoginRequest{"a@b.c", auth_token, "654321"});
  ASSERT_TRUE(login);
  // From here on requests carry the key, which gives the log a chance to show it; without this
  // step the check for it would prove little.
  client.SetApiKey(login->api_key);
  ASSERT_TRUE(client.GetShare(kCtx, ID(3), access_key));
  ASSERT_TRUE(client.ReceiveShare(kCtx, ReceiveShareRequest{ID(3), access_key, Bytes(60, 1)}));
  // The failed call yields an error message that names the address, so that the message can be
  // searched for secrets too.
  service.SetReply("GET", "/api/v1/share", FakeReply{404, "no such share"});
  auto missing = client.GetShare(kCtx, ID(3), access_key);
  ASSERT_FALSE(missing);

  const std::string text = log.Text();
  // These two checks show that requests were logged at all. With an empty log the searches below
  // would pass without testing anything.
  EXPECT_THAT(text, HasSubstr("/api/v1/share?shareId=3&accessKey=redacted"));
  EXPECT_THAT(text, HasSubstr("🌐 <-"));
  for (const std::string& secret :
       {auth_token, api_key, access_text, access_query, std::string("654321")}) {
    EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    EXPECT_THAT(missing.error().Message(), Not(HasSubstr(secret))) << secret;
  }
  // The message keeps the path, the status and the service's text; just the value of the access
  // key is replaced.
  EXPECT_THAT(missing.error().Message(), HasSubstr("accessKey=redacted: 404, no such share"));
  // The service still saw the real values.
  EXPECT_EQ(service.LastRequest()->QueryValue("accessKey"), access_text);
}

TEST(ApiClientTest, AccountBodiesNeverReachTheLog) {
  FakeService service;
  base::LogCapture log;
  ApiClient client(service.BaseUrl(), "agent", log.logger());
  // The iteration count is one of the texts searched for below, so it has to be a number that is
  // unlikely to turn up in a log line by chance.
  service.SetReply("POST", "/api/v1/account/kdf",
                   FakeReply{200, R"({"algorithm":"PBKDF2-SHA512","iterations":1000000})"});
  service.SetReply("POST", "/api/v1/account/login",
                   FakeReply{200, R"({"id":"1","firstName":"Ottilie","email":"o@b.c"})"});
  service.SetReply("GET", "/api/v1/account/login", FakeReply{200, R"({"firstName":"Ottilie"})"});
  service.SetReply("GET", "/api/v1/account",
                   FakeReply{200, R"({"firstName":"Ottilie","supportToken":"st-77"})"});
  service.SetReply("GET", "/api/v1/account/referrals",
                   FakeReply{200, R"({"shareUrl":"https://example.org/r"})"});
  ASSERT_TRUE(client.KdfParams(kCtx, "o@b.c"));
  // An empty second factor means that the user gave none.
  ASSERT_TRUE(client.Login(kCtx, LoginRequest{"o@b.c", "dG9rZW4=", ""}));
  ASSERT_TRUE(client.GetLoginInfo(kCtx));
  ASSERT_TRUE(client.AccountInfo(kCtx));
  ASSERT_TRUE(client.GetReferrals(kCtx));

  const std::string text = log.Text();
  // The address is in the login bodies and the key-derivation request, the number in the
  // key-derivation reply, the name in three replies and the support token in the account reply.
  for (const char* body_part : {"o@b.c", "1000000", "Ottilie", "st-77"}) {
    EXPECT_THAT(text, Not(HasSubstr(body_part))) << body_part;
  }
  // Such a call still leaves its line with path, method and duration; just the bodies are held
  // back.
  EXPECT_THAT(text, HasSubstr("/api/v1/account/kdf method=POST duration="));
  EXPECT_THAT(text, HasSubstr("https://example.org/r"));  // other calls still show their bodies
}

TEST(ApiClientTest, EncodingFailureNamesThePayload) {
  FakeService service;
  ApiClient client(service.BaseUrl(), "agent", base::DefaultLogger());
  CreateMediaRequest request;
  // JSON has no way to write infinity, so the request cannot be encoded.
  request.aspect_ratio = std::numeric_limits<float>::infinity();
  auto created = client.CreatePhotoMediaRequest(kCtx, request);
  ASSERT_TRUE(created.error);
  // No answer came, yet the status reads 200, as with the unreachable service above; the error is
  // what tells.
  EXPECT_EQ(created.status, 200);
  // The message shows the payload with the offending value as the text "+Inf", so the field at
  // fault can be found.
  EXPECT_THAT(created.error->Message(),
              HasSubstr("failed to serialize http-request payload {\"aspectRatio\":\"+Inf\""));
  EXPECT_THAT(created.error->Message(), HasSubstr(": json: unsupported value: +Inf"));
  // Encoding comes before sending, so a record that cannot be encoded never reaches the service.
  EXPECT_EQ(service.RequestCount(), 0u);
}

}  // namespace
}  // namespace brendolax::api
