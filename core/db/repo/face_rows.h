// The rows of face_embeddings as the face statements select them, and reading a result
// set of them with a message of the caller's for each kind of failure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/db/repo/face_records.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/rows.h"
#include "core/utils/number/float_blob.h"

namespace brendolax::db {

// embedding, id, media_id, model, topleft_x, topleft_y, width, height, representation,
// cluster_id, state, core.
struct StoredFace {
  FaceEmbedding face;
  Bytes embedding;

  auto Columns() {
    return std::tie(embedding, face.id, face.media_id, face.model, face.min_x, face.min_y,
                    face.width, face.height, face.representation, face.cluster_id, face.state,
                    face.is_core);
  }
  FaceEmbedding ToFaceEmbedding() &&;
};

// id, media_id, embedding, model, topleft_x, topleft_y, width, height, representation,
// cluster_id, core: a pending face, whose state is not read.
struct PendingFace {
  FaceEmbedding face;
  Bytes embedding;

  auto Columns() {
    return std::tie(face.id, face.media_id, embedding, face.model, face.min_x, face.min_y,
                    face.width, face.height, face.representation, face.cluster_id, face.is_core);
  }
  FaceEmbedding ToFaceEmbedding() &&;
};

struct FaceForMediumRow {
  FaceForMedium face;

  auto Columns() { return std::tie(face.id, face.cluster_id, face.cluster_name); }
};

// Where reading a result set failed.
enum class ReadStage { kStatement, kRow, kStepping };
using WrapReadError = std::function<base::Error(ReadStage, base::Error)>;

// The message of each stage, a format whose last verb is the cause's %w.
struct ReadMessages {
  const char* statement;
  const char* row;
  const char* stepping;
};

// Wraps with `messages`; with `id`, each message names it first (a %d before the %w).
WrapReadError Wrapping(const ReadMessages& messages);
WrapReadError Wrapping(const ReadMessages& messages, int64_t id);

// Every row of `opened`, each converted; `wrap` gives each failure its message. SQLite
// runs a statement at its first step, so a failure there is the statement's; a later
// stepping error is reported as such, never taken for the end of the rows.
template <class Row, class Out>
base::Result<std::vector<Out>> ReadEach(base::Result<Rows> opened, const WrapReadError& wrap,
                                        Out (*convert)(Row&)) {
  if (!opened) return wrap(ReadStage::kStatement, std::move(opened).error());
  Rows rows = std::move(*opened);
  std::vector<Out> out;
  for (;;) {
    auto more = rows.Next();
    if (!more) {
      return wrap(out.empty() ? ReadStage::kStatement : ReadStage::kStepping,
                  std::move(more).error());
    }
    if (!*more) return out;
    Row row;
    if (auto read = rows.ScanRecord(row); !read) {
      return wrap(ReadStage::kRow, std::move(read).error());
    }
    out.push_back(convert(row));
  }
}

// The stored cluster id as the records carry it: 0 and NULL are no cluster.
inline std::optional<int64_t> ClusterOrNone(std::optional<int64_t> stored) {
  if (stored == 0) return std::nullopt;
  return stored;
}

}  // namespace brendolax::db
