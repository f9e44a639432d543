// The model of the persons of a sync test over two devices: every write of every person
// by either device, in the order they happened, and the rule they keep: the later change
// of a person wins, a merge being a change of the merged person, but the service never
// brings back a person it deleted. So a merge of the other device, which is on the
// service at once, is final; a merge made here that a later change of the other device
// overtook before the push is undone; and of two merges that cross (each device merged
// one of two persons into the other) the other device's stands and this one's gives way.
//
//   PersonModel model;
//   model.Wrote(a, Side::kHere, {.name = "Ann"}, /*merged_into=*/b);
//   EXPECT_EQ(PersonHere(a), model.Expected(a));
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/sync/testing/record_contents.h"
#include "core/sync/testing/record_model.h"

namespace brendolax::sync::testing {

class PersonModel {
 public:
  // `content` is what the person holds after the write (what the side saw, for a merge).
  void Wrote(int64_t id, Side side, PersonContent content,
             std::optional<int64_t> merged_into = std::nullopt) {
    writes_.Wrote(id, side, content, merged_into.has_value());
    order_.push_back({id, side, std::move(content), merged_into});
  }

  bool Knows(int64_t id) const { return writes_.Knows(id); }
  // As RecordModel::Raced: the person's last two writes trade places.
  void Raced(int64_t id) {
    writes_.Raced(id);
    std::swap(order_[order_.size() - 2], order_.back());
  }
  // As RecordModel::MayHold, but a merge is no change of what the side holds: a merge
  // undone brings back what the person held before it.
  bool MayHold(int64_t id, Side side, const PersonContent& held) const {
    std::vector<const Write*> writes;
    for (const Write& w : order_) {
      if (w.id == id) writes.push_back(&w);
    }
    size_t from = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
      if (writes[i]->side == side && !writes[i]->merged_into) from = i;
    }
    for (size_t i = from; i < writes.size(); ++i) {
      if (writes[i]->content == held) return true;
    }
    return false;
  }
  std::vector<int64_t> Ids() const { return writes_.Ids(); }
  std::string History(int64_t id) const { return writes_.History(id); }

  // What both sides hold once synchronised; nothing for a person merged away.
  std::optional<PersonContent> Expected(int64_t id) const {
    const Standing standing = Replay();
    if (standing.merged.contains(id)) return std::nullopt;
    return standing.content.at(id);
  }

  // The person `id` ends in by the merges that stand now: itself, or the survivor they
  // took it into. Any other id (0 for no person) is its own.
  int64_t Survivor(int64_t id) const { return Follow(Replay().merged, id); }

 private:
  struct Standing {
    std::map<int64_t, PersonContent> content;
    std::map<int64_t, int64_t> merged;  // a merged person and the one it went into
  };
  // The person `from` ends in through `merged`, or `stop` when the walk meets it first.
  static int64_t Follow(const std::map<int64_t, int64_t>& merged, int64_t from,
                        std::optional<int64_t> stop = std::nullopt) {
    int64_t person = from;
    for (auto next = merged.find(person); next != merged.end() && person != stop;
         next = merged.find(person)) {
      person = next->second;
    }
    return person;
  }
  // Every write in order, with the rule of merges.
  Standing Replay() const {
    Standing s;
    std::set<int64_t> final;  // merged on the service
    for (const Write& w : order_) {
      if (final.contains(w.id)) continue;
      if (!w.merged_into) {
        s.content[w.id] = w.content;
        s.merged.erase(w.id);
        continue;
      }
      // A merge changes no name or flag: its content is only what the side saw.
      if (Follow(s.merged, *w.merged_into, w.id) == w.id) {
        // Crossed: this device's merge changes nothing.
        if (w.side == Side::kHere) continue;
        s.merged.erase(*w.merged_into);
      }
      s.merged[w.id] = *w.merged_into;
      if (w.side == Side::kThere) final.insert(w.id);
    }
    return s;
  }

  struct Write {
    int64_t id;
    Side side;
    PersonContent content;
    std::optional<int64_t> merged_into;
  };
  RecordModel<PersonContent> writes_;  // each person's own, for the checks before an edit
  std::vector<Write> order_;           // every person's, in order
};

}  // namespace brendolax::sync::testing
