// Conformance rows of the MTK file-transfer, FDM 4.5 and Android 6516 schemes.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> mtk_rows() {
  return {};
}

}  // namespace conftest
