// Conformance rows of the Monahans relocation-table, boot-ROM and FlashFX 3.3 replacement-table schemes.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> monahans_rows() {
  return {};
}

}  // namespace conftest
