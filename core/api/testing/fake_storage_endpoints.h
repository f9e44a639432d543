// The object storage of the stateful fake: the addresses that uploads are sent to, each a
// grant for one object of an announced size, and the PUTs that store the sealed bodies.
//
// A PUT is stored only when it is what the service expects: the grant of its address,
// "Content-Type: application/octet-stream", a "Content-Length" that is the body's length
// and the announced size (a sealed file, at least 29 bytes), no "Expect" header, and, when
// it sends one, an "X-Checksum-XXH3" that is the body's XXH3-64 in lower-case hexadecimal
// without leading zeros. Otherwise it is answered 400 (403 for a wrong grant, 404 for an
// object never announced) and nothing is stored.
//
// Tests script refusals or stalls of the first PUTs, the status of success, and PUTs held
// until the test lets them go; they read back what was stored, opened with the medium key.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/error.h"
#include "core/base/time.h"
#include "core/crypto/bytes.h"

namespace brendolax::api::testing {

class StatefulFake;

struct StoredObject {
  int64_t announced_size = 0;
  std::string grant;                // the "sig" value of its address
  std::optional<std::string> body;  // what the last accepted PUT stored
  std::string checksum_header;      // that PUT's "X-Checksum-XXH3"; empty when it sent none
  int puts = 0;                     // PUTs that reached it, refused ones included
};

// PUTs that wait at the fake until the test lets them go, to see what is in flight at once
// or to cancel a transfer midway: every PUT, or only those whose request line holds `only`
// ("PUT /storage/<object>?<grant>"). A PUT waits at most `limit`, so that a test that fails
// before it lets them go still ends.
class HeldPuts {
 public:
  explicit HeldPuts(base::Duration limit = std::chrono::seconds(10), std::string only = "")
      : limit_(limit), only_(std::move(only)) {}

  // Blocks until `n` PUTs have arrived in all.
  void WaitArrived(int n);
  int Arrived();
  // Lets the waiting PUTs and every later one through.
  void Release();

  // Called by the fake for each PUT.
  void Hold(std::string_view line);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  base::Duration limit_;
  std::string only_;
  int arrived_ = 0;
  bool released_ = false;
};

struct FakeStorage {
  // Refusals of the first PUTs, whatever their objects, with this status.
  int refuse_first_puts = 0;
  int refusal_status = 503;
  // The status of a stored PUT.
  int success_status = 200;
  // The first PUTs, whatever their objects, send the status line of success and then
  // nothing for `stall` (a host that stalls midway); they store nothing.
  int stall_first_puts = 0;
  base::Duration stall = std::chrono::minutes(2);
  int stalled_puts = 0;
  // When set, every PUT waits there before it is looked at.
  std::shared_ptr<HeldPuts> hold;

  std::map<std::string, StoredObject, std::less<>> objects;
  int puts = 0;
  int in_flight = 0;
  int most_in_flight = 0;  // the most PUTs the fake was answering at one time

  // Announces an object of `size` bytes (sealed) under `key` and gives its upload address:
  // the fake's base address, "/storage/", the key and its grant as the query "sig=…".
  std::string Grant(std::string_view key, int64_t size);
  // The stored body of `key` opened with the medium key.
  base::Result<crypto::Bytes> Open(std::string_view key, crypto::ByteView medium_key) const;

  std::string base_url;  // set when the fake starts
};

void InstallStorageEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
