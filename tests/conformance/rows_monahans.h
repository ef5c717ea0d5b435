// Conformance rows of the Monahans relocation-table, boot-ROM and FlashFX 3.3 replacement-table schemes.
// The NR-table schemes take 64-byte spare areas only (2,048 + 64-byte pages on either bus);
// each row's reserve differs, so that the run meets the scheme's own failure for more bad
// blocks than the reserve holds (R below the allowed count) as well as reserves above it.
#pragma once

#include "ref_monahans.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> monahans_rows() {
  const std::vector<const Geometry*> large = {&fixtures::kSmall2k, &fixtures::kX16Mid};
  const Refusal small_spare{553, "Only Large page devices supportted by this BBM now"};
  const Exception own_pages{Prop::page_buffers, "the table page is each socket's own, in host memory"};
  return {
  {.id = 108,
   .name = "Monahans BBM",
   .file = "BBMgr_Monahans",
   .listing = "    Monahans BBM                  \tID=0x6C  FileName=BBMgr_Monahans      \n",
   .dtors = {"BBMgr_Monahans", "BadBlockMgr"},
   .reference = nr_table_reference({false, nrref::Code::six_byte}, 16),
   .settings = {{"MON: Number of Reserved blocks", 16u}, {"Spare area", 1u},
                {"MON: Force filling FF to reserved bad block tables", 1u}},
   .geometries = large,
   .refusal = small_spare,
   .exceptions = {own_pages}},
  {.id = 201,
   .name = "Monahans with AtmelECC",
   .file = "BBMgr_Monahans_AtmelECC",
   .listing = "    Monahans with AtmelECC        \tID=0xC9  FileName=BBMgr_Monahans_AtmelECC\n",
   .dtors = {"BBMgr_Monahans_AtmelECC", "BadBlockMgr"},
   .reference = nr_table_reference({false, nrref::Code::atmel}, 8),
   .settings = {{"MON: Number of Reserved blocks", 8u}, {"Spare area", 1u}},
   .geometries = large,
   .refusal = small_spare,
   .exceptions = {own_pages}},
  // The device's on-chip ECC writes the spare areas; verify compares the main areas.
  {.id = 230,
   .name = "Monahans with InternalECC",
   .file = "BBMgr_Monahans_InternalECC",
   .listing = "    Monahans with InternalECC     \tID=0xE6  FileName=BBMgr_Monahans_InternalECC\n",
   .dtors = {"BBMgr_Monahans_InternalECC", "BadBlockMgr"},
   .reference = nr_table_reference({false, nrref::Code::ff_fill}, 12),
   .settings = {{"MON: Number of Reserved blocks", 12u}, {"Spare area", 1u}},
   .geometries = large,
   .refusal = small_spare,
   .exceptions = {own_pages}},
  {.id = 233,
   .name = "Monahans with InternalECC V2",
   .file = "BBMgr_Monahans_InternalECC_V2",
   .listing = "    Monahans with InternalECC V2  \tID=0xE9  FileName=BBMgr_Monahans_InternalECC_V2\n",
   .dtors = {"BBMgr_Monahans_InternalECC_V2", "BadBlockMgr"},
   .reference = nr_table_reference({false, nrref::Code::six_byte}, 10),
   .settings = {{"MON: Number of Reserved blocks", 10u}, {"Spare area", 1u}},
   .geometries = large,
   .refusal = small_spare,
   .exceptions = {own_pages}},
  // Upwards from the area's start (the device's top 12 blocks).
  {.id = 225,
   .name = "Boot Rom",
   .file = "BBMgr_BootRom",
   .listing = "    Boot Rom                      \tID=0xE1  FileName=BBMgr_BootRom       \n",
   .dtors = {"BBMgr_BootRom", "BadBlockMgr"},
   .reference = nr_table_reference({true, nrref::Code::bch_plain}, 12),
   .settings = {{"RBA area: Number of blocks", 12u}, {"Reserved block direction", 0u}},
   .geometries = large,
   .refusal = small_spare,
   .exceptions = {own_pages}},
  // Its destructor prints 108's line.
  {.id = 248,
   .name = "Monahans with BCH ECC",
   .file = "BBMgr_Monahans_with_BCH_ECC",
   .listing = "    Monahans with BCH ECC         \tID=0xF8  FileName=BBMgr_Monahans_with_BCH_ECC\n",
   .dtors = {"BBMgr_Monahans", "BadBlockMgr"},
   .reference = nr_table_reference({false, nrref::Code::bch_pairs}, 16),
   .settings = {{"MON: Number of Reserved blocks", 16u}, {"Spare area", 1u}},
   .geometries = large,
   .refusal = small_spare,
   .exceptions = {own_pages},
   .built_class = "BBMgr_Monahans_with_BCH_ECC"},
  // The volume is the whole device: the set that fills it meets the reserve and the table blocks.
  {.id = 206,
   .name = "Datalight FlashFX Pro 3.3",
   .file = "BBMgr_Datalight_v33",
   .listing = "    Datalight FlashFX Pro 3.3     \tID=0xCE  FileName=BBMgr_Datalight_v33 \n",
   .dtors = {"BBMgrDatalight_v33", "BadBlockMgr"},
   .reference = ffx33_reference(),
   .exceptions = {{Prop::page_buffers, "the table pages are each socket's own, from the general heap"}}},
  // Main areas of 512 or 2,048 bytes. On 16-bit buses (512- and 2,048-byte pages) the tag
  // meets the engine's mark column (spare word 0) of the table page, whose image-mark check
  // would refuse the page, and which a later scan reads as a bad-block mark.
  {.id = 208,
   .name = "FlashFX Pro 3.3 with BCM5892",
   .file = "BBMgr_Datalight_v33_BCM5892",
   .listing = "    FlashFX Pro 3.3 with BCM5892  \tID=0xD0  FileName=BBMgr_Datalight_v33_BCM5892\n",
   .dtors = {"BBMgrDatalight_v33", "BadBlockMgr"},
   .reference = ffx33_reference(true),
   .geometries = {&fixtures::kSmall512, &fixtures::kSmall2k, &fixtures::kX16Small, &fixtures::kX16Mid},
   .refusal = {553, "Page size note supported yet!\n"},
   .exceptions = {{Prop::page_buffers, "the table pages are each socket's own, from the general heap"},
                  {Prop::repower, "on 16-bit buses the table block's tag stands in spare word 0, which the next "
                                  "scan takes for a bad-block mark"}},
   .geometry_settings = [](const Geometry& g) {
     return g.bus_width == 16 ? Settings{{"Check BB Marker In DataFile", 0u}} : Settings{};
   },
   .built_class = "BBMgrDatalight_v33_BCM5892"},
  };
}

}  // namespace conftest
