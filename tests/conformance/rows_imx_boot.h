// Conformance rows of the i.MX boot-area skip schemes.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> imx_boot_rows() {
  return {};
}

}  // namespace conftest
