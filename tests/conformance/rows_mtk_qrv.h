// Conformance rows of the MTK QRV/KB7/JN4 image schemes.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> mtk_qrv_rows() {
  return {};
}

}  // namespace conftest
