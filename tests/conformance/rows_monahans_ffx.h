// Conformance rows of the FlashFX block-map schemes and the Monahans-FlashFX composite.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> monahans_ffx_rows() {
  return {};
}

}  // namespace conftest
