/*
 * Parses the query parameters that the endpoint handlers read and builds their plain JSON and
 * error replies, reporting a bad page request as an error for the caller to answer.
 */
#include "core/api/testing/fake_paging.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "core/base/format.h"

namespace brendolax::api::testing {

base::Result<PageQuery> ReadPageQuery(const RecordedRequest& request, bool sorted) {
  PageQuery query;
  const auto cursor = request.QueryValue("cursor");
  if (!cursor) return base::Error("missing cursor");
  query.cursor = *cursor;
  const std::string count = request.QueryValue("count").value_or("");
  // The whole text must be a positive number: "50" passes, while "", "0", "-1" and "50x" fail. An
  // empty cursor is accepted, a missing one is not.
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), query.count);
  if (ec != std::errc() || end != count.data() + count.size() || query.count == 0) {
    return base::Errorf("invalid count %q", count);
  }
  if (sorted && (request.QueryValue("sortField") != "updatedAt" ||
                 request.QueryValue("sortDirection") != "asc")) {
    return base::Error("unsupported sort");
  }
  return query;
}

int64_t QueryNumber(const RecordedRequest& request, std::string_view name) {
  const std::string text = request.QueryValue(name).value_or("");
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters void the number, so "12a" gives 0, not 12.
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

FakeReply JsonReply(int status, std::string body) { return FakeReply{status, std::move(body)}; }

FakeReply ErrorReply(int status, std::string_view message) {
  return JsonReply(status, nlohmann::json{{"error", message}}.dump());
}

}  // namespace brendolax::api::testing
