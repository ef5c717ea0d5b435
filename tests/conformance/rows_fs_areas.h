// Conformance rows of the file-system image schemes with areas: three areas, PocketMory.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fs_areas_rows() {
  return {};
}

}  // namespace conftest
