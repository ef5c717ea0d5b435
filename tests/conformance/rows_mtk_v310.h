// Conformance rows of the MTK V310 image scheme.
#pragma once

#include "ref_mtk_v310.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> mtk_v310_rows() {
  return {
      // "Check BB Marker In DataFile" is 0: on 512-byte pages byte 512 carries the remark
      // word; on larger pages the interleaved layout puts main data on the engine's mark
      // column of every page (spare byte 0 of a 2048 + 64 page holds plain main byte 2000).
      {.id = 232,
       .name = "MTK QRV/KB7/JN4 Style V310",
       .file = "BBMgr_MTK_QRV_V310",
       .listing = "    MTK QRV/KB7/JN4 Style V310    \tID=0xE8  FileName=BBMgr_MTK_QRV_V310  \n",
       .dtors = {"BBMgr_MTK_QRV_V310", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
       .reference = v310_reference(),
       .settings = {{"Check BB Marker In DataFile", 0u}},
       .exceptions = {{Prop::page_buffers, "every page goes to the device in the interleaved sector layout, from the "
                                           "scheme's own buffers"},
                      {Prop::repower, "a second power-up's default scan reads the engine's mark column, where the "
                                      "interleaved layout puts main data on large pages, the remark word on a 16-bit "
                                      "512-byte page and the image's own spare bytes on small pages; the scheme reads "
                                      "programmed devices back through its page checks (\"bad block detection\"), "
                                      "which take the remark block for a good one"}}},
  };
}

}  // namespace conftest
