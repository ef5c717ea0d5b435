// Conformance rows of the file-system schemes with header bitmaps and fixed regions.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fs_regions_rows() {
  return {};
}

}  // namespace conftest
