// Conformance row of the file-system-style reserve map scheme: the reserve is the run's
// allowance at the device's top, block 0 carries the map page.
#pragma once

#include "ref_fsmap.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fsmap_rows() {
  return {
  {.id = 11,
   .name = "File System style",
   .file = "BBMgr_FS",
   .listing = "    File System style             \tID=0x B  FileName=BBMgr_FS            \n",
   .dtors = {"BBMgrFS", "BadBlockMgr"},
   .reference = fsmap_reference(),
   .exceptions = {{Prop::page_buffers, "page 0 of block 0 is the scheme's own per-socket copy with the map, in host memory"}}},
  };
}

}  // namespace conftest
