// Conformance rows of the file-system image schemes with header and list pages.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fs_pages_rows() {
  return {};
}

}  // namespace conftest
