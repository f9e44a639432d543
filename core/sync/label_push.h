// The push of what this device learned about its media: new labels and persons are created on the
// service (sealed with the label key) and take its ids, changed and deleted ones are updated there,
// and the label ids and faces go into the media's metadata records, which marks the media for the
// media push.
//
// Each batch settles only its own rows, once the service accepted it: a creation answer that does
// not hold one record per entry is refused as a whole, so no row takes an id matched by guesswork,
// and the batch's rows are created again by the next push. A merged person whose survivor has no
// service id yet stays dirty until it has one, since its record must name the survivor. A label
// whose record cannot be sealed (its text is not UTF-8) is logged and stays on this device, so
// that it never holds back the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

// Label and person records sent per request.
inline constexpr size_t kLabelPushBatchSize = 1000;
// Times a medium's pending faces are read and written again when one of them changed
// between; then the push fails, and the next one writes them.
inline constexpr int kFaceWriteAttempts = 3;

class LabelPush {
 public:
  explicit LabelPush(const SyncServices &services) : s_(services) {}

  // The creations, then the updates.
  base::Result<> Run(const base::Context &ctx);
  base::Result<> AddLabelsToMedia(const base::Context &ctx);
  base::Result<> AddFacesToMedia(const base::Context &ctx);

 private:
  base::Result<> UploadNew(const base::Context &ctx);
  base::Result<> SyncModified(const base::Context &ctx);
  // The label's record sealed with the label key; nothing, after logging, when it cannot be.
  std::optional<crypto::Bytes> Sealed(const db::SearchLabel &label) const;

  const SyncServices &s_;
  crypto::Bytes label_key_;
  bool persons_ = false;
};

}  // namespace brendolax::sync
