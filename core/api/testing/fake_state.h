// What the stateful fake of the service holds for its account: the account with its
// keys, the server's clock (set by the test, never by the wall clock), the record
// streams, and the knobs of its endpoints. The endpoint modules read and change it under
// the fake's lock; tests reach it through StatefulFake::With.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/api/collection_records.h"
#include "core/api/id.h"
#include "core/api/media_records.h"
#include "core/api/search_label_records.h"
#include "core/api/share_records.h"
#include "core/api/testing/fake_creation_endpoints.h"
#include "core/api/testing/fake_login_endpoints.h"
#include "core/api/testing/fake_share_link_endpoints.h"
#include "core/api/testing/fake_storage_endpoints.h"
#include "core/api/testing/fault_knobs.h"
#include "core/api/testing/media_files.h"
#include "core/api/testing/record_stream.h"
#include "core/api/testing/test_account.h"
#include "core/base/clock.h"
#include "core/base/time.h"

namespace brendolax::api::testing {

struct FakeState {
  TestAccount account = TestAccount::Primary();
  // The server's time: update times of changes and the query time of pages.
  base::Time now = base::Time::FromUnix(1767225600);  // 2026-01-01T00:00:00Z
  // When set, `now` is read from it as each request arrives (the test still sets `now`
  // for the changes it makes itself).
  base::Clock* clock = nullptr;
  // Most records in a page whatever count a request asks for; 0 for no cap.
  size_t page_cap = 0;
  FaultKnobs faults;

  RecordStream<MediaWithKey> media;
  RecordStream<SearchLabel> labels;
  // Media uploaded through share links that still lack a key under the default
  // collection; the repair's answer removes them.
  std::vector<AnonymousUpload> anonymous_uploads;
  // Every default key the repair sent, in order.
  std::vector<MediaAddDefaultKeyRequestItem> added_default_keys;
  // Label creation answers this many records fewer than it created.
  size_t label_answer_shortfall = 0;
  // Label creation answers this many records more, of labels nobody asked for.
  size_t label_answer_surplus = 0;

  // The account's collections, its default collection among them (as the service's
  // streams carry it), and the media in them.
  RecordStream<Collection> collections;
  RecordStream<CollectionMedia> memberships;
  // The medium keys the additions sent, sealed with the collection key, by membership.
  std::map<StreamKey, crypto::Bytes> membership_keys;
  // Shares of other accounts that this one received, and the media in them.
  RecordStream<ReceivedShare> received_shares;
  RecordStream<ReceivedShareMediaItem> received_share_media;
  // The collections of the shares this account left, in order.
  std::vector<ID> left_shares;
  // The files of media as the storage serves them, and how their addresses answer.
  MediaFiles media_files;

  // The login and its session.
  FakeLogin login;
  // The uploaded files.
  FakeStorage storage;
  // The media created for upload and their confirmations.
  FakeCreations creations;
  // The shares and the collections they refer to.
  FakeShares shares;

  // A new identifier, never handed out before by this fake.
  ID NewId() { return ID(kFirstId + next_id_++); }

 private:
  static constexpr int64_t kFirstId = int64_t{7} << 40;
  int64_t next_id_ = 0;
};

}  // namespace brendolax::api::testing
