// Conformance rows of the Monahans relocation-table, FlashFX block-map and boot-ROM schemes.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> monahans_ffx_rows() {
  return {};
}

}  // namespace conftest
