// A repository over a fresh library for the tests of the index and search services, with
// helpers that store media and read back the labels a medium is linked to, as rows.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/db/repo/testing/repo_fixture.h"
#include "core/i18n/translations.h"

namespace brendolax::search::testing {

// (language, type, text, autocomplete order, visible) of one linked label.
using LabelRow = std::tuple<int64_t, int64_t, std::string, int64_t, bool>;

class SearchLibrary {
 public:
  db::Repo& repo() { return f_.repo(); }
  db::testing::RepoFixture& fixture() { return f_; }

  // A medium that the indexers are offered: own, queued, with an empty metadata record
  // unless one is given.
  db::Medium AddMedium(db::Medium m = {});
  // The active labels of the medium, by label id.
  std::vector<LabelRow> Labels(int64_t media_id);
  // A person with a face on each of `media` new media.
  int64_t AddPerson(const std::string& name, int media);

 private:
  db::testing::RepoFixture f_;
  int64_t next_face_ = 1;
};

}  // namespace brendolax::search::testing
