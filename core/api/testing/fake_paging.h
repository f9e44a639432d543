// What the endpoint modules of the stateful fake share: reading a stream's page
// request, answering with a page of a record stream, and JSON bodies both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/api/paging_fields.h"
#include "core/api/testing/fake_service.h"
#include "core/api/testing/fake_state.h"
#include "core/api/testing/record_stream.h"
#include "core/api/wire_codec.h"
#include "core/base/error.h"

namespace brendolax::api::testing {

struct PageQuery {
  std::string cursor;
  size_t count = 0;
};

// "cursor" and a positive "count" from the query; with `sorted` also the only order the
// streams offer, "sortField=updatedAt&sortDirection=asc". A failure is the text of the
// 400 that answers it.
base::Result<PageQuery> ReadPageQuery(const RecordedRequest& request, bool sorted);

// The decimal number of a query parameter; 0 when it is absent or not a number.
int64_t QueryNumber(const RecordedRequest& request, std::string_view name);

FakeReply JsonReply(int status, std::string body);
// {"error": message}
FakeReply ErrorReply(int status, std::string_view message);

// The page the request asks for, at most the state's cap; a bad request or cursor is
// answered 400.
template <class Record>
FakeReply PageReply(const FakeState& state, const RecordStream<Record>& stream,
                    const RecordedRequest& request, bool sorted) {
  auto query = ReadPageQuery(request, sorted);
  if (!query) return ErrorReply(400, query.error().Message());
  const size_t count = state.page_cap > 0 ? std::min(query->count, state.page_cap) : query->count;
  auto page = stream.Page(query->cursor, count, state.now);
  if (!page) return ErrorReply(400, page.error().Message());
  return JsonReply(200, WireJson(*page));
}

// The request's body decoded as T; a failure is the text of the 400 that answers it.
template <class T>
base::Result<T> DecodeBody(const RecordedRequest& request) {
  T value{};
  BX_TRY(wire::Decode(request.body, value));
  return value;
}

}  // namespace brendolax::api::testing
