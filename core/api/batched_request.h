// Requests over long lists, sent in batches: the next batch of at most `batch_size`
// items in list order goes out while items remain and the context has not ended, and
// after each request a handler runs with its reply and the offset of the batch's first
// item in the whole list. The first error of a request or a handler ends the run and is
// returned; an empty list, or a context that ended before a batch, ends it without one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/stop.h"

namespace brendolax::api {

// `request`: (context, std::vector<Item> batch) -> Result<Reply>;
// `after`: (context, const Reply&, size_t offset) -> Result<>.
template <class Item, class Request, class AfterBatch>
base::Result<> BatchedRequest(const base::Context& ctx, std::span<const Item> items,
                              Request&& request, AfterBatch&& after, size_t batch_size) {
  if (batch_size == 0) base::StopProgram("a batched request needs a batch size above 0");
  for (size_t offset = 0; offset < items.size(); offset += batch_size) {
    if (ctx.Done()) return base::Ok();
    const std::span<const Item> batch =
        items.subspan(offset, std::min(batch_size, items.size() - offset));
    auto reply = request(ctx, std::vector<Item>(batch.begin(), batch.end()));
    if (!reply) return std::move(reply).error();
    BX_TRY(after(ctx, *reply, offset));
  }
  return base::Ok();
}

// The same for requests without a reply: `request` (context, batch) -> Result<>,
// `after` (context, size_t offset) -> Result<>.
template <class Item, class Request, class AfterBatch>
base::Result<> BatchedRequestNoResp(const base::Context& ctx, std::span<const Item> items,
                                    Request&& request, AfterBatch&& after, size_t batch_size) {
  struct NoReply {};
  return BatchedRequest<Item>(
      ctx, items,
      [&](const base::Context& c, std::vector<Item> batch) -> base::Result<NoReply> {
        BX_TRY(request(c, std::move(batch)));
        return NoReply{};
      },
      [&](const base::Context& c, const NoReply&, size_t offset) { return after(c, offset); },
      batch_size);
}

}  // namespace brendolax::api
