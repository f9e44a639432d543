// Every schema message from bytes a peer or a file may hold; the first byte picks the
// type. What decodes encodes to bytes that decode to the same message again.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>

#include <vector>

#include "bridge.pb.h"
#include "core/location.pb.h"
#include "core/name.pb.h"
#include "core/protobuf/wire.h"
#include "dtos.pb.h"
#include "fuzz/harness.h"
#include "platform.pb.h"
#include "sync/metadata.pb.h"
#include "sync/searchlabel.pb.h"
#include "viewmodels.pb.h"

using namespace brendolax;
namespace gp = google::protobuf;

namespace {

void AddWithNested(const gp::Descriptor* type, std::vector<const gp::Descriptor*>& out) {
  if (type->options().map_entry()) return;
  out.push_back(type);
  for (int i = 0; i < type->nested_type_count(); ++i) AddWithNested(type->nested_type(i), out);
}

// Each file is reached through one of its types, which also links its code in.
const std::vector<const gp::Descriptor*>& MessageTypes() {
  static const std::vector<const gp::Descriptor*> types = [] {
    const gp::FileDescriptor* files[] = {::protobuf::MediaMetaData::descriptor()->file(),
                                         ::protobuf::SearchLabelSync::descriptor()->file(),
                                         ::protobuf::GeoHashData::descriptor()->file(),
                                         ::protobuf::MultiLanguageValues::descriptor()->file(),
                                         ::dto::SyncStateSnapshot::descriptor()->file(),
                                         ::platform::FloatArray::descriptor()->file(),
                                         ::bridge::LocalMediaItem::descriptor()->file(),
                                         ::AppState::descriptor()->file()};
    std::vector<const gp::Descriptor*> out;
    for (const gp::FileDescriptor* file : files) {
      for (int i = 0; i < file->message_type_count(); ++i)
        AddWithNested(file->message_type(i), out);
    }
    return out;
  }();
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const auto& types = MessageTypes();
  const gp::Descriptor* type = types[input.TakeByte() % types.size()];
  const gp::Message* prototype = gp::MessageFactory::generated_factory()->GetPrototype(type);
  std::unique_ptr<gp::Message> message(prototype->New());
  if (!brendolax::protobuf::Decode(input.rest(), *message)) return 0;
  const auto encoded = brendolax::protobuf::Encode(*message);
  BX_FUZZ_CHECK(encoded.has_value());
  std::unique_ptr<gp::Message> again(prototype->New());
  BX_FUZZ_CHECK(brendolax::protobuf::Decode(*encoded, *again).has_value());
  const auto reencoded = brendolax::protobuf::Encode(*again);
  BX_FUZZ_CHECK(reencoded.has_value());
  // Map entries may come out in another order, and a NaN never equals itself: either
  // the bytes or the messages must match.
  BX_FUZZ_CHECK(*reencoded == *encoded || gp::util::MessageDifferencer::Equals(*again, *message));
  return 0;
}
