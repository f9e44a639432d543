// The model of a sync test over two devices: every write of every record by either
// device, in the order they happened, and the rule the service and its devices keep: the
// later change of a record wins, whole. A record that the other device deleted on the
// service is gone for good (its files with it), and so is one whose latest change
// deletes it; a delete made here that a later change of the other device overtook before
// it reached the service is undone, as any earlier change.
//
//   RecordModel<MediumContent> model;
//   model.Wrote(id, Side::kThere, uploaded);
//   ... the devices run ...
//   EXPECT_EQ(ContentHere(id), model.Expected(id));
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brendolax::sync::testing {

// Which device wrote: this library, or the other device of the account.
enum class Side { kHere, kThere };

template <class Content>
class RecordModel {
 public:
  // With `deletes_are_final`, a delete of either side ends the record whatever change came
  // after it: so for records whose delete reaches the service without a version, which
  // the service therefore cannot refuse as outdated.
  explicit RecordModel(bool deletes_are_final = false) : deletes_are_final_(deletes_are_final) {}

  void Wrote(int64_t id, Side side, Content content, bool deletes = false) {
    records_[id].push_back(Write{side, std::move(content), deletes});
  }

  bool Knows(int64_t id) const { return records_.contains(id); }

  // The record's last two writes raced, neither side having heard of the other's, and the
  // earlier of them is the later change by its time: they trade places.
  void Raced(int64_t id) {
    std::vector<Write>& writes = records_.at(id);
    std::swap(writes[writes.size() - 2], writes.back());
  }

  // Whether `side` may hold `held` of the record now: the content of a write at or after
  // that side's own latest write (a side never goes back before its own edit), or of any
  // write when it has made none.
  // `same` compares what the side holds with a write's content.
  template <class Same = std::equal_to<Content>>
  bool MayHold(int64_t id, Side side, const Content& held, Same same = {}) const {
    const std::vector<Write>& writes = records_.at(id);
    size_t from = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
      if (writes[i].side == side) from = i;
    }
    for (size_t i = from; i < writes.size(); ++i) {
      if (same(held, writes[i].content)) return true;
    }
    return false;
  }

  // Whether `side` made the latest write of the record, the one that wins.
  bool LastBy(int64_t id, Side side) const { return records_.at(id).back().side == side; }

  // The content of `side`'s latest write of the record; nothing when it made none.
  std::optional<Content> Latest(int64_t id, Side side) const {
    const std::vector<Write>& writes = records_.at(id);
    for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
      if (w->side == side) return w->content;
    }
    return std::nullopt;
  }

  // What both sides hold once synchronised; nothing when the record must be gone.
  std::optional<Content> Expected(int64_t id) const {
    const std::vector<Write>& writes = records_.at(id);
    for (const Write& w : writes) {
      if (w.deletes && (w.side == Side::kThere || deletes_are_final_)) return std::nullopt;
    }
    if (writes.back().deletes) return std::nullopt;
    return writes.back().content;
  }

  std::vector<int64_t> Ids() const {
    std::vector<int64_t> ids;
    for (const auto& [id, writes] : records_) ids.push_back(id);
    return ids;
  }

  // The writes of the record, oldest first, one line each: "here: <content>".
  std::string History(int64_t id) const {
    std::string text;
    for (const Write& w : records_.at(id)) {
      text += w.side == Side::kHere ? "    here: " : "    there: ";
      text += w.content.String() + "\n";
    }
    return text;
  }

 private:
  struct Write {
    Side side;
    Content content;
    bool deletes;
  };
  bool deletes_are_final_;
  std::map<int64_t, std::vector<Write>> records_;
};

}  // namespace brendolax::sync::testing
