// Conformance rows of the partition schemes with two-bit bad-block tables.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> bbt_partition_rows() {
  return {};
}

}  // namespace conftest
