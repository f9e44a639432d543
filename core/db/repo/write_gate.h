// A seam for tests between what an operation of the repository has read and what it
// writes: when a gate is set, every write operation passes it before it takes the
// writer lock, so that a test can land an edit between a sync's read of a row and its
// write of it, or stop the program there. The program never sets one; unset, a write
// costs one load of a pointer.
//
//   class EditFirst : public db::WriteGate {
//     void Pass(std::string_view operation) override {
//       if (operation.find("WriteRemoteMediaPage") != operation.npos) Edit();
//     }
//   };
//   repo.SetWriteGate(&gate);
#pragma once

#include <string_view>

namespace brendolax::db {

class WriteGate {
 public:
  virtual ~WriteGate() = default;
  // On the writing thread, before `operation` (the signature of the repository's
  // operation as the compiler writes it) takes the lock. The writes the gate makes
  // through the repository meanwhile do not pass it again. It may throw to abandon the
  // operation and everything above it, as a process killed there would.
  virtual void Pass(std::string_view operation) = 0;
};

}  // namespace brendolax::db
