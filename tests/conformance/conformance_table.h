// One row per registered scheme, gathered from the families' row files (rows_<family>.h,
// each a function answering its schemes' rows in the format of scheme_row.h). A scheme in
// SW/SRC/BBSchemeList.h without a row fails the run (rows_test.cpp). A new family adds its
// header below and its function to the list in scheme_rows().
#pragma once

#include "rows_framework.h"
#include "rows_skip_misc.h"
#include "rows_skip_lists.h"
#include "rows_gbbm.h"
#include "rows_gbbm2.h"
#include "rows_qmp.h"
#include "rows_smp.h"
#include "scheme_row.h"

namespace conftest {

// All rows, family by family.
inline const std::vector<SchemeRow>& scheme_rows() {
  static const std::vector<SchemeRow> rows = [] {
    std::vector<SchemeRow> all;
    for (auto family : {&framework_rows, &skip_lists_rows, &skip_misc_rows, &gbbm_rows, &gbbm2_rows, &qmp_rows, &smp_rows}) {
      std::vector<SchemeRow> part = family();
      all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return all;
  }();
  return rows;
}

// The row of a scheme, or null.
inline const SchemeRow* row_of(u32 id) {
  for (const SchemeRow& row : scheme_rows()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace conftest
