/*
 * Turns rows of face_embeddings into face records and builds the error wrappers that ReadEach
 * calls with the stage at which a read failed.
 */
#include "core/db/repo/face_rows.h"

#include "core/base/format.h"

namespace brendolax::db {

namespace {

FaceEmbedding WithVector(FaceEmbedding face, const Bytes& blob) {
  face.embedding = utils::DeserializeFloat32(blob);
  face.cluster_id = ClusterOrNone(face.cluster_id);
  return face;
}

const char* MessageOf(const ReadMessages& messages, ReadStage stage) {
  switch (stage) {
    case ReadStage::kStatement:
      return messages.statement;
    case ReadStage::kRow:
      return messages.row;
    case ReadStage::kStepping:
      break;
  }
  // Reached for kStepping, so the wrappers have a message for each stage.
  return messages.stepping;
}

}  // namespace

WrapReadError Wrapping(const ReadMessages& messages) {
  // Captured by copy, because the wrapper may outlive the caller's ReadMessages; the texts it
  // points to must stay alive.
  return [messages](ReadStage stage, base::Error err) {
    return base::Errorf(MessageOf(messages, stage), err);
  };
}

WrapReadError Wrapping(const ReadMessages& messages, int64_t id) {
  return [messages, id](ReadStage stage, base::Error err) {
    return base::Errorf(MessageOf(messages, stage), id, err);
  };
}

FaceEmbedding StoredFace::ToFaceEmbedding() && { return WithVector(std::move(face), embedding); }

FaceEmbedding PendingFace::ToFaceEmbedding() && { return WithVector(std::move(face), embedding); }

}  // namespace brendolax::db
