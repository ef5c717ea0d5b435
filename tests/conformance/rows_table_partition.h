// Conformance rows of the partition schemes with table pages.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> table_partition_rows() {
  return {};
}

}  // namespace conftest
