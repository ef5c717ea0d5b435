// Conformance rows of the reserve-area and block-table schemes. 247 leaves blocks 10 on out
// of the program selection ("Special partition end block"), so that its selection meets
// the run's images; 261 serves 8-bit pages of 2,048 main bytes. Its page 0 of block 0 puts a
// code byte at spare byte 0, the engine's mark column of such pages, which the image-mark
// check refuses and every later scan takes for a bad-block mark: its row moves the engine's
// mark to spare byte 3, which the layout keeps 0xFF (factory marks fill every byte).
// 174's table pages set spare byte 1 to 0x00, on 16-bit devices the high byte of the engine's
// mark word: its row judges the word's low byte only ("Bad Block Mark Masks" 1) and, on
// 16-bit devices, leaves the image's pages unjudged ("Check BB Marker In DataFile" 0).
// 222's check blocks start with 0x00 at spare byte 0 of block 0's page 0 (and page 30 on
// 512-byte main areas), in the engine's mark column: its row sets "Check BB Marker In
// DataFile" 0.
#pragma once

#include "ref_reserve_tables.h"
#include "scheme_row.h"

namespace conftest {

// 244's partitions: [1, 5] and [7, 11] with three data blocks each, [14, 120] with 100, below
// the table copies of the smallest device; the attributes are read and not used.
inline Settings qj_mpf_settings() {
  Settings s = partition_settings(PartitionScheme{}, {{1, 5, 3}, {7, 11, 3}, {14, 120, 100}}, 16);
  s["BB: mark position"] = 48u;
  for (u32 n = 1; n <= 16; ++n) s["QMP Partition " + std::to_string(n) + " Attribute"] = n;
  return s;
}

inline std::vector<SchemeRow> reserve_tables_rows() {
  const Exception own_pages{Prop::page_buffers, "block 0's table pages are the scheme's own per-socket pages, in host memory"};
  return {
  // The image is the whole device; the table slots are its image blocks D - X - 5 to
  // D - X - 1. Codes from spare byte 40 and the marker need 2,048 + 64 bytes and larger.
  {.id = 174,
   .name = "Vastrel NAND",
   .file = "BBMgr_Vastrel_NAND",
   .listing = "    Vastrel NAND                  \tID=0xAE  FileName=BBMgr_Vastrel_NAND  \n",
   .dtors = {"BBMgr_Vastrel_NAND", "BadBlockMgr"},
   .reference = vastrel_reference(),
   .settings = {{"Special BB Mark Valid", 1u}, {"Bad Block Mark Masks", 1u}},
   .geometries = {&fixtures::kBuild256, &fixtures::kSmall2k, &fixtures::kX16Mid},
   .exceptions = {{Prop::page_buffers, "the table pages are the scheme's own per-socket pages, from the general heap"}},
   .geometry_settings = [](const Geometry& g) {
     return g.bus_width == 16 ? Settings{{"Check BB Marker In DataFile", 0u}} : Settings{};
   },
   .device_image = true},
  // A reserve of the run's allowed count; main areas other than 512 and 2,048 bytes get no
  // header and no list.
  {.id = 222,
   .name = "Tolvena RBA style",
   .file = "BBMgr_Tolvena_RBA",
   .listing = "    Tolvena RBA style             \tID=0xDE  FileName=BBMgr_Tolvena_RBA   \n",
   .dtors = {"BBMgrTolvenaRBA", "BadBlockMgr"},
   .reference = tolvena_reference(10),
   .settings = {{"Tol: Manufactory ID", 0xECu},
                {"Tol: Device ID", 0xF1u},
                {"Tol: Number of Reserved blocks", 10u},
                {"Check BB Marker In DataFile", 0u}},
   .exceptions = {{Prop::page_buffers, "block 0's patched pages are the scheme's own per-socket pages, in host memory"},
                  {Prop::repower, "the check block's 0x00 at spare byte 0 of block 0's page 0 lies in the engine's mark "
                                  "column: a later scan takes block 0 for a bad block and fails the socket"}}},
  // The image is the whole device; the map blocks are its image blocks S and S + 1.
  {.id = 214,
   .name = "MTK_MTD_MP",
   .file = "BBMgr_XK_HIFFS",
   .listing = "    MTK_MTD_MP                    \tID=0xD6  FileName=BBMgr_XK_HIFFS      \n",
   .dtors = {"BBMgr_XK_HIFFS", "BadBlockMgr"},
   .reference = hiffs_reference(),
   .exceptions = {{Prop::page_buffers, "the map pages are the scheme's own per-socket pages, from the general heap"}},
   .device_image = true},
  // The image is the whole device; 2,048-word main areas only. The scheme names the engine's
  // mark word 48, which the row names too, so that the run's spare data leaves it erased.
  {.id = 227,
   .name = "Skip_QJ_BBT",
   .file = "BBMgr_Skip_QJ_BBT",
   .listing = "    Skip_QJ_BBT                   \tID=0xE3  FileName=BBMgr_Skip_QJ_BBT   \n",
   .dtors = {"BBMgr_QJ_BBT", "BBMgr_Skip", "BadBlockMgr"},
   .reference = qj_bbt_reference(),
   .settings = {{"BB: mark position", 48u}},
   .geometries = {&fixtures::kBuild256, &fixtures::kSmall2k},
   .refusal = {553, "Not supported NAND GEOMETRY "},
   .device_image = true},
  {.id = 244,
   .name = "Skip_QJ_BBT_MPF",
   .file = "BBMgr_Skip_QJ_BBT_MPF",
   .listing = "    Skip_QJ_BBT_MPF               \tID=0xF4  FileName=BBMgr_Skip_QJ_BBT_MPF\n",
   .dtors = {"BBMgr_QJ_BBT_MPF", "BBMgr_Skip", "BadBlockMgr"},
   .reference = qj_bbt_mpf_reference(qj_mpf_settings()),
   .settings = qj_mpf_settings(),
   .geometries = {&fixtures::kBuild256, &fixtures::kSmall2k},
   .refusal = {553, "Not supported NAND GEOMETRY "},
   .device_image = true},
  {.id = 247,
   .name = "Skip BBT",
   .file = "BBMgr_Skip_BBT",
   .listing = "    Skip BBT                      \tID=0xF7  FileName=BBMgr_Skip_BBT      \n",
   .dtors = {"BBMgr_Skip", "BBMgr_Skip", "BadBlockMgr"},
   .reference = skip_bbt_reference(10),
   .settings = {{"Special partition end block", 10u}},
   .exceptions = {own_pages},
   .built_class = "BBMgr_Skip_BBT"},
  {.id = 261,
   .name = "Skip ECC BL",
   .file = "BBMgr_Skip_ECC_BL",
   .listing = "    Skip ECC BL                   \tID=0x105  FileName=BBMgr_Skip_ECC_BL   \n",
   .dtors = {"BBMgr_Skip", "BBMgr_Skip", "BadBlockMgr"},
   .reference = skip_ecc_bl_reference(),
   .settings = {{"BB: mark position", 3u}},
   .geometries = {&fixtures::kSmall2k},
   .refusal = {552, nullptr},
   .exceptions = {own_pages},
   .built_class = "BBMgr_Skip_ECC_BL"},
  };
}

}  // namespace conftest
