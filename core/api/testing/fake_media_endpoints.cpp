/*
 * Serves the media calls of the fake from one shared FakeState. The handlers that change media
 * decode the whole body first, so a body that does not decode is answered 400 and changes nothing.
 * They then edit records through the media stream's Change, stamped with the state's clock. The
 * push and both trash calls treat deleted as a final status; the two trash calls differ only in
 * the statuses they hand to MoveMedia.
 */
#include "core/api/testing/fake_media_endpoints.h"

#include <algorithm>

#include "core/api/endpoints.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"

namespace brendolax::api::testing {

namespace {

// The second half of the key is fixed at 0 for media, so every Get and Change here must build its
// key this way to reach the same record.
StreamKey KeyOf(ID id) { return {id.Value(), 0}; }

bool IsDeleted(const MediaWithKey& m) {
  return m.media.default_fields.status == MediaStatus::kDeleted;
}

FakeReply SyncMedia(FakeState& state, const RecordedRequest& request) {
  // The trash walks ask for no order at all; the stream's own order serves them too.
  const bool unordered =
      request.QueryValue("sortField") == "" && request.QueryValue("sortDirection") == "";
  // Only parameters sent empty count as unordered. An absent one is not equal to "", so a request
  // without them is checked for the sort order and answered 400.
  return PageReply(state, state.media, request, /*sorted=*/!unordered);
}

FakeReply PushMedia(FakeState& state, const RecordedRequest& request) {
  auto items = DecodeBody<std::vector<PushMediaRequestItem>>(request);
  if (!items) return ErrorReply(400, items.error().Message());
  PushMediaConflictResponse conflicts;
  for (const PushMediaRequestItem& item : *items) {
    const auto stored = state.media.Get(KeyOf(item.media_id));
    // With version 5 stored, an item with version 4 is a conflict and one with 5 or 6 is applied.
    // Items run in order, so a second item for the same medium meets the version the first one
    // raised.
    if (!stored) continue;
    // A deleted medium's files are gone: it never changes again.
    if (item.version < stored->media.default_fields.version || IsDeleted(*stored)) {
      conflicts.push_back(stored->media);
      continue;
    }
    state.media.Change(KeyOf(item.media_id), state.now, [&](MediaWithKey& m) {
      m.media.default_fields.status = item.status;
      m.media.liked = item.liked;
      m.media.hidden = item.hidden;
      // An item without a metadata record or timestamp leaves the stored value as it is; status
      // and both flags are overwritten each time.
      if (item.cry_meta) m.media.cry_meta = item.cry_meta;
      if (item.timestamp) m.media.timestamp = item.timestamp->UnixMilli();
    });
  }
  return JsonReply(200, WireJson(conflicts));
}

FakeReply AnonymousUploads(FakeState& state, const RecordedRequest&) {
  PageResult<AnonymousUpload> page;
  page.result = state.anonymous_uploads;
  page.query_time = state.now;
  return JsonReply(200, WireJson(page));
}

FakeReply AddDefaultKey(FakeState& state, const RecordedRequest& request) {
  auto items = DecodeBody<MediaAddDefaultKeyRequest>(request);
  if (!items) return ErrorReply(400, items.error().Message());
  for (const MediaAddDefaultKeyRequestItem& item : *items) {
    state.added_default_keys.push_back(item);
    std::erase_if(state.anonymous_uploads,
                  [&](const AnonymousUpload& u) { return u.media_id == item.media_id; });
    state.media.Change(KeyOf(item.media_id), state.now,
                       [&](MediaWithKey& m) { m.cry_key = item.cry_key; });
  }
  return FakeReply{204, ""};
}

// The media of the request whose status is `from` (any status without one) take `to`.
FakeReply MoveMedia(FakeState& state, const RecordedRequest& request,
                    std::optional<MediaStatus> from, MediaStatus to) {
  auto trash = DecodeBody<TrashMediasRequest>(request);
  if (!trash) return ErrorReply(400, trash.error().Message());
  for (const ID id : trash->media_ids) {
    const auto stored = state.media.Get(KeyOf(id));
    // Checked again for each ID, so an ID named twice when emptying the trash is deleted once and
    // then skipped. Without `from`, a medium already in the trash is changed again.
    if (!stored || IsDeleted(*stored) || (from && stored->media.default_fields.status != *from)) {
      continue;
    }
    state.media.Change(KeyOf(id), state.now,
                       [&](MediaWithKey& m) { m.media.default_fields.status = to; });
  }
  return FakeReply{204, ""};
}

FakeReply TrashMedias(FakeState& state, const RecordedRequest& request) {
  return MoveMedia(state, request, std::nullopt, MediaStatus::kTrashed);
}

FakeReply EmptyTrash(FakeState& state, const RecordedRequest& request) {
  return MoveMedia(state, request, MediaStatus::kTrashed, MediaStatus::kDeleted);
}

}  // namespace

void InstallMediaEndpoints(StatefulFake& fake) {
  fake.Route(endpoint::kSyncMedia, SyncMedia);
  fake.Route(endpoint::kPushMediaChanges, PushMedia);
  fake.Route(endpoint::kGetAnonymousUploads, AnonymousUploads);
  fake.Route(endpoint::kAddDefaultKey, AddDefaultKey);
  fake.Route(endpoint::kTrashMedias, TrashMedias);
  fake.Route(endpoint::kEmptyTrash, EmptyTrash);
}

}  // namespace brendolax::api::testing
