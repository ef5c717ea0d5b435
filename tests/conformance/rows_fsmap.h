// Conformance rows of the file-system-style reserve map scheme.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fsmap_rows() {
  return {};
}

}  // namespace conftest
