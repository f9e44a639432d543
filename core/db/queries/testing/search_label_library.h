// A library of search labels and their relations to media for the tests of the label
// statements, stored with hand-written inserts.
//
// Labels (language, type, text, autocomplete order, dirty, state, remote id, visible):
//    1  en   time      "2024"    10  clean  active   -     visible
//    2  de   time      "2024"    10  clean  active   -     visible
//    3  any  time      "1999"    20  clean  deleted  -     visible
//    4  any  time      "987"      5  clean  active   -     visible
//    5  any  time      "10000"    5  clean  active   -     visible
//    6  any  time      "２０２４"   5  clean  active   -     visible   (full-width digits)
//    7  en   location  "Berlin"  30  dirty  active   r7    visible
//    8  en   things    "Albert"  40  clean  active   r8    invisible
//    9  de   location  "Berlin"  30  clean  active   -     visible
//   10  en   text      ""     99999  dirty  active   -     invisible (placeholder)
//   11  en   things    "abc"     50  dirty  active   r11   visible
//   12  any  keyword   "neutral" 60  clean  active   -     visible
//   13  en   things    "Abend"   55  dirty  deleted  r13   visible
//   14  en   things    "bee"     45  clean  active   -     visible
//
// Media 1 (metadata, reference "l1"), 2 (no metadata), 3 (no metadata), 4 (no labels).
// Relations (medium, label, dirty, state):
//   (1,1 clean) (1,7 dirty) (1,8 clean) (1,10 dirty) (1,11 dirty removed) (1,9 clean)
//   (2,1 dirty) (3,7 dirty) (3,13 clean)
#pragma once

#include <cstdint>

#include "core/db/queries/records.h"
#include "core/db/queries/testing/table_library.h"
#include "core/db/sql/arg.h"

namespace brendolax::db::testing {

inline constexpr int64_t kLanguageNeutral = 0, kLanguageEnglish = 1, kLanguageGerman = 2;
inline constexpr int64_t kLabelTime = 0, kLabelLocation = 1, kLabelText = 2, kLabelThings = 3,
                         kLabelKeyword = 6;

class SearchLabelLibrary : public TableLibrary {
 public:
  SearchLabelLibrary();

  static const Bytes& MetaData();

  // The stored label and relation, read with hand-written statements.
  SearchLabel Label(int64_t id) const;
  SearchLabelMedium Relation(int64_t media_id, int64_t label_id) const;
};

}  // namespace brendolax::db::testing
