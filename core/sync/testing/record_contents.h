// What a device holds of an album, a membership, a person and a label, as the sync tests
// over two devices compare them: a row of this library and a record of the service that
// hold the same compare equal (a cover is named by its medium's service id).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brendolax::sync::testing {

struct AlbumContent {
  std::string name;
  std::optional<int64_t> cover;  // the service id of the cover medium

  // "name=… cover=…".
  std::string String() const {
    return "name=" + name + " cover=" + (cover ? std::to_string(*cover) : std::string("-"));
  }
  friend bool operator==(const AlbumContent&, const AlbumContent&) = default;
};

// Whether a medium is in an album; the content of a membership.
struct MembershipContent {
  bool member = false;

  std::string String() const { return member ? "member" : "removed"; }
  friend bool operator==(const MembershipContent&, const MembershipContent&) = default;
};

struct PersonContent {
  std::string name;
  bool hidden = false;

  // "name=… [hidden]".
  std::string String() const { return "name=" + name + (hidden ? " hidden" : ""); }
  friend bool operator==(const PersonContent&, const PersonContent&) = default;
};

// A label's text names it for good; its order and visibility change.
struct LabelContent {
  int64_t type = 0;
  std::string text;
  int64_t order = 0;
  bool visible = false;

  // "type:text order=… [shown]".
  std::string String() const {
    return std::to_string(type) + ":" + text + " order=" + std::to_string(order) +
           (visible ? " shown" : "");
  }
  friend bool operator==(const LabelContent&, const LabelContent&) = default;
};

}  // namespace brendolax::sync::testing
