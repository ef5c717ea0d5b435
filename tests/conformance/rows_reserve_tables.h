// Conformance rows of the reserve-area and block-table schemes.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> reserve_tables_rows() {
  return {};
}

}  // namespace conftest
