// Conformance rows of the MTK file-transfer, FDM 4.5 and Android 6516 schemes.
#pragma once

#include "ref_mtk.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> mtk_rows() {
  return {
      // The marker block lies on the device's last block and is programmed from image block
      // device - allowed, so every case's image holds the whole device. Its text pages zero
      // the first spare byte (at "BB: mark position" 0) and its list page's spare bytes are
      // 00: where they meet the engine's mark column the image-mark check would refuse
      // them, so it is off.
      {.id = 238,
       .name = "MTK Android Nand Writer 6516",
       .file = "BBMgr_MTK_Android_NAND_6516",
       .listing = "    MTK Android Nand Writer 6516  \tID=0xEE  FileName=BBMgr_MTK_Android_NAND_6516\n",
       .dtors = {"BBMgr_MTK6516", "BBMgr_Skip", "BadBlockMgr"},
       .reference = writer_reference(/*own_marker=*/true),
       .settings = {{"Check BB Marker In DataFile", 0u}},
       .exceptions = {{Prop::page_buffers, "the marker block's pages are the scheme's own"},
                      {Prop::repower, "the marker block's text pages carry a zeroed mark byte, so that the target "
                                      "takes the last block for a bad block; a second power-up reads it as one and "
                                      "fails every socket, as it fails a socket whose last block is bad"}},
       .device_image = true},
      {.id = 242,
       .name = "Skip With ReedSolomonECC",
       .file = "BBMgr_Skip_With_ReedSolomonECC",
       .listing = "    Skip With ReedSolomonECC      \tID=0xF2  FileName=BBMgr_Skip_With_ReedSolomonECC\n",
       .dtors = {"BBMgr_MTK6516", "BBMgr_Skip", "BadBlockMgr"},
       .reference = writer_reference(/*own_marker=*/false),
       .built_class = "BBMgr_Skip_With_ReedSolomonECC"},
  };
}

}  // namespace conftest
