// Conformance rows of the i.MX NAND-controller table partition schemes.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> imx_nfc_rows() {
  return {};
}

}  // namespace conftest
