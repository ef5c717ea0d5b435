// Conformance rows of the MTK V310 image scheme.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> mtk_v310_rows() {
  return {};
}

}  // namespace conftest
