// The service's JSON records, alone and in the page of each sync stream; the first byte
// picks the record. Whatever decodes encodes to a document that decodes and encodes to
// the same document again; and skipping what no field reads while parsing decodes
// exactly as the whole document does. A text that does not parse fails with where it
// broke and nothing of what was read (a reply cut inside its API key or a signed address
// must not show either).
#include <tuple>

#include "core/api/account_records.h"
#include "core/api/collection_records.h"
#include "core/api/id.h"
#include "core/api/media_records.h"
#include "core/api/paging_fields.h"
#include "core/api/search_label_records.h"
#include "core/api/share_records.h"
#include "core/api/wire_codec.h"
#include "fuzz/harness.h"

using namespace brendolax;
using namespace brendolax::api;

namespace {

// "failed to read JSON: <one of the fixed kinds> at byte <digits>", nothing else.
bool SaysOnlyWhere(std::string_view message) {
  constexpr std::string_view kPrefix = "failed to read JSON: ";
  if (!message.starts_with(kPrefix)) return false;
  message.remove_prefix(kPrefix.size());
  bool kind = false;
  for (std::string_view known : {"unexpected end of input at byte ", "syntax error at byte ",
                                 "number out of range at byte "}) {
    if (message.starts_with(known)) {
      message.remove_prefix(known.size());
      kind = true;
      break;
    }
  }
  return kind && !message.empty() &&
         message.find_first_not_of("0123456789") == std::string_view::npos;
}

template <class R>
void CheckRoundTrip(std::string_view text) {
  R record;
  const bool decoded = wire::Decode(text, record).has_value();
  R whole;
  auto document = wire::ParseFirstValue(text);
  BX_FUZZ_CHECK(decoded == (document && wire::DecodeValue(*document, whole).has_value()));
  if (!document) BX_FUZZ_CHECK(SaysOnlyWhere(document.error().Message()));
  if (!decoded) return;
  wire::EncodeState state;
  const std::string encoded = wire::Encode(record, state).dump();
  wire::EncodeState whole_state;
  BX_FUZZ_CHECK(wire::Encode(whole, whole_state).dump() == encoded);
  if (state.error) return;  // a value JSON cannot carry, such as a non-finite float
  R again;
  BX_FUZZ_CHECK(wire::Decode(encoded, again).has_value());
  wire::EncodeState again_state;
  BX_FUZZ_CHECK(wire::Encode(again, again_state).dump() == encoded);
}

// The records that come back from the service, a list of them, and the pages of the
// sync streams (new ones go last: the seeds' first bytes keep their records).
using Records =
    std::tuple<LoginResponse, Account, Collection, CollectionMedia, Media, MediaWithKey,
               CreateVideoResponse, SearchLabel, Share, ShareOpen, ReceivedShare,
               std::vector<ReceivedShareMediaItem>, PageResult<MediaWithKey>,
               PageResult<Collection>, PageResult<CollectionMedia>, PageResult<SearchLabel>,
               PageResult<ReceivedShare>, PageResult<ReceivedShareMediaItem>,
               PageResult<AnonymousUpload>, PageResult<ID>, CreateMediaResponse>;

template <size_t... I>
void CheckOne(size_t choice, std::string_view text, std::index_sequence<I...>) {
  ((choice == I ? CheckRoundTrip<std::tuple_element_t<I, Records>>(text) : void()), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  constexpr size_t kCount = std::tuple_size_v<Records>;
  CheckOne(input.TakeByte() % kCount, input.rest(), std::make_index_sequence<kCount>());
  return 0;
}
