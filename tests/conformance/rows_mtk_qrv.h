// Conformance rows of the MTK QRV/KB7/JN4 image schemes.
#pragma once

#include <cstdio>

#include "ref_mtk_qrv.h"
#include "scheme_row.h"

namespace conftest {

// Partition keys from rows of (Start, Size, Attribute).
inline void qrv_partitions(Settings& k, std::initializer_list<std::array<u32, 3>> parts) {
  char key[64];
  u32 n = 0;
  for (const auto& p : parts) {
    const char* names[4] = {"Start", "Size", "Attribute", "Max Blks"};
    const u32 v[4] = {p[0], p[1], p[2], 0};
    for (int f = 0; f < 4; ++f) {
      std::snprintf(key, sizeof key, "MTK Partition %u %s", n, names[f]);
      k[key] = v[f];
    }
    ++n;
  }
  k["Max Partitions"] = n;
}

// 178: FMD 4, layout mode 3, spare layout 1. Header block 0, whose page 1 holds the map
// table (its page 0 the pattern page); partitions 1-2, 3-4 (the list page on block 3's last
// page), 5-7 (a block map), 8-9 ("RESB"). On the 1,024-block device a file system from image
// block 12: two logical blocks, one region at physical 512, its pattern block 14; on the
// others none, and blocks 10 on leave the selection.
inline Settings qrv_settings(const Geometry& g) {
  Settings k{{"Feature set", 3u}, {"ECC Version", 1u}, {"FMD Version", 0u}, {"Map Table Offset", g.page_bytes()}};
  qrv_partitions(k, {{1, 2, 0}, {3, 2, 0}, {5, 3, 0x01}, {8, 2, 0x02}});
  const bool fs = g.blocks >= 1024;
  k["FielSystem Start Block"] = fs ? 12u : 0xFFFFFFFFu;
  k["FielSystem Start Physical Block"] = 512u;
  k["FileSystem Physical number of Blocks"] = 256u;
  // Small pages: the engine judges the mark at spare byte 5 (the pattern page's code lies
  // in spare bytes 0 to 3).
  if (g.main_bytes == 512 && g.bus_width == 8) k["BB: mark position"] = 5u;
  return k;
}

// Writes little-endian words into an image of device-order bytes (pairs exchanged on a
// 16-bit device).
inline void qrv_put(const Geometry& g, std::vector<u8>& image, u64 at, u32 v) {
  const u64 x = g.bus_width == 16 ? 1 : 0;
  for (u64 i = 0; i < 4; ++i) image[(at + i) ^ x] = static_cast<u8>(v >> (8 * i));
}

inline void qrv_image(const Geometry& g, u32, std::vector<u8>& image) {
  qrv_put(g, image, g.page_bytes(), 2);
  qrv_put(g, image, g.page_bytes() + 4, 0);
  qrv_put(g, image, g.page_bytes() + 8, 1);
}

// 185: FMD 5, layout mode 1, spare layout 2. Partitions 1, 2-3 (in the ex-header, which
// crosses from page 0 into page 1 of blocks 2 and 3), 4 (the FOTA super block), 5-6 (a
// U-Image), 7-8 (rotated, with a block map), 9 (the B-Image), and the FS partition from 10:
// one region (map block 11, data blocks 12-15 on physical 60-63, reserve entries 4-19 on
// 64-79 in two groups). The remap table on page 1 of header block 0 lists block k as entry k.
inline Settings v306_settings(const Geometry& g) {
  Settings k{{"Feature set", 1u}, {"ECC Version", 2u}, {"FMD Version", 0x500u}, {"Map Table Offset", g.main_bytes},
             {"Ex-Header Block", 2u | 3u << 16}, {"Ex-Header Addr", g.main_bytes - 40}};
  qrv_partitions(k, {{1, 1, 0}, {2, 2, 0}, {4, 1, 0}, {5, 2, 0x12}, {7, 2, 0x41}, {9, 1, 0x80}, {10, 6, 0x04}});
  return k;
}

inline void v306_image(const Geometry& g, u32, std::vector<u8>& image) {
  const u64 page = g.page_bytes();
  for (u32 e = 0; e < 48; ++e) {
    const u64 pos = g.main_bytes + 4 + 4 * e;
    qrv_put(g, image, pos + (pos / g.main_bytes) * g.spare_bytes, e);
  }
  const u64 f = 10 * page * g.pages_per_block;
  const u32 hdr[12] = {1, 2, 20, 4, 0, 4, 0, 512, 0, 0, 0, 0};
  for (u32 i = 0; i < 12; ++i) qrv_put(g, image, f + 4 * i, hdr[i]);
  for (u32 e = 0; e < 20; ++e) qrv_put(g, image, f + 48 + 4 * e, (60 + e) << 8 | (e % 2));
}

inline std::vector<SchemeRow> mtk_qrv_rows() {
  const std::vector<const Geometry*> pages = {&fixtures::kSmall512, &fixtures::kSmall2k, &fixtures::kX16Small, &fixtures::kX16Mid};
  std::vector<const Geometry*> with_fs = pages;
  with_fs.push_back(&fixtures::kSmall512x1024);
  const Exception own_pages{Prop::page_buffers, "the rebuilt pages are the scheme's own, per socket"};
  return {
      {.id = 178,
       .name = "MTK QRV/KB7/JN4 Style",
       .file = "BBMgr_MTK_QRV",
       .listing = "    MTK QRV/KB7/JN4 Style         \tID=0xB2  FileName=BBMgr_MTK_QRV       \n",
       .dtors = {"BBMgr_MTK_QRV", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
       .reference = qrv_reference(/*v306=*/false, 15),
       .geometries = with_fs,
       .exceptions = {own_pages},
       .geometry_settings = qrv_settings,
       .own_image_blocks = 3,
       .image_edit = qrv_image},
      {.id = 185,
       .name = "MTK QRV/KB7/JN4 Style V306",
       .file = "BBMgr_MTK_QRV_V306",
       .listing = "    MTK QRV/KB7/JN4 Style V306    \tID=0xB9  FileName=BBMgr_MTK_QRV_V306  \n",
       .dtors = {"BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
       .reference = qrv_reference(/*v306=*/true, 16),
       .geometries = pages,
       .exceptions = {own_pages},
       .geometry_settings = v306_settings,
       .own_image_blocks = 4,
       .built_class = "BBMgr_MTK_QRV_V306",
       .image_edit = v306_image},
  };
}

}  // namespace conftest
