// Conformance rows of the MTK file-transfer, FDM 4.5 and Android 6516 schemes.
#pragma once

#include <cstdio>

#include "ref_mtk.h"
#include "scheme_row.h"

namespace conftest {

// The MTK image keys: partition 1 (blocks 0-1), the mapped partition 2 (2-3) and partition
// 3 (4-6, mapped by the file-transfer format, tagged "RESB" by FDM 4.5) hold code, partition 4 from block 10 the file system: one region of 256 blocks
// where the device has room for it, else no region; no logical blocks (the conformance
// image holds no file-system table). Blocks 7 to 9 are the gap in front of the file
// system, where up to three bad blocks of the code area go.
inline Settings mtk_keys(bool fdm45, u32 fs_size) {
  Settings k;
  const u32 parts[4][4] = {{0, 2, 1, 0}, {2, 2, 1, 1}, {4, 3, 1, fdm45 ? 2u : 1u}, {10, fs_size, 0, 0}};
  char key[64];
  for (u32 n = 1; n <= 16; ++n) {
    const u32 unused[4] = {0xFFFFFFFFu, 0, 1, 0};
    const u32* v = n <= 4 ? parts[n - 1] : unused;
    const char* names[4] = {"Start", "Size", "CodeFlag", fdm45 ? "MRFlag" : "MFlag"};
    for (int f = 0; f < 4; ++f) {
      std::snprintf(key, sizeof key, "MTK Partition %u %s", n, names[f]);
      k[key] = v[f];
    }
    if (fdm45) {
      std::snprintf(key, sizeof key, "MTK Partition %u Max blocks", n);
      k[key] = 0u;
    }
  }
  if (fdm45) {
    k["Version"] = 1u;
    k["Feature set"] = 1u;
  }
  return k;
}

inline std::vector<SchemeRow> mtk_rows() {
  // 8-bit pages of 512 + 16 and 2048 + 64 bytes; a region of 256 blocks needs the
  // 1,024-block device.
  const std::vector<const Geometry*> mtk_pages = {&fixtures::kSmall512, &fixtures::kSmall2k, &fixtures::kSmall512x1024};
  // A small page's marker page carries its code in spare bytes 0 to 3: the engine judges
  // the bad-block mark at spare byte 5 there, as small-page devices carry it.
  const auto fs_of = [](bool fdm45) {
    return [fdm45](const Geometry& g) {
      Settings k = mtk_keys(fdm45, g.blocks >= 266 ? 256 : 100);
      if (g.main_bytes == 512) k["BB: mark position"] = 5u;
      return k;
    };
  };
  const Exception own_pages{Prop::page_buffers, "the generated pages are the scheme's own, per socket"};
  return {
      {.id = 99,
       .name = "MTK File Trans format",
       .file = "BBMgr_MTK",
       .listing = "    MTK File Trans format         \tID=0x63  FileName=BBMgr_MTK           \n",
       .dtors = {"BBMgr_MTK", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
       .reference = mtk_image_reference(/*fdm45=*/false),
       .geometries = mtk_pages,
       .exceptions = {own_pages},
       .geometry_settings = fs_of(false)},
      // Layout A ("Feature set" 1) with spare layout version 1; partition 3's tag is "RESB".
      {.id = 157,
       .name = "MTK NAND FDM 4.5",
       .file = "BBMgr_MTK_FDM45",
       .listing = "    MTK NAND FDM 4.5              \tID=0x9D  FileName=BBMgr_MTK_FDM45     \n",
       .dtors = {"BBMgr_MTK_FDM45", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
       .reference = mtk_image_reference(/*fdm45=*/true),
       .geometries = mtk_pages,
       .exceptions = {own_pages},
       .geometry_settings = fs_of(true)},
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
