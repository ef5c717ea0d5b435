// Conformance rows of the skip family's first schemes: the list-page schemes, the zone
// schemes, the required-good-block schemes and the MLC schemes.
#pragma once

#include "ref_skip.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> skip_lists_rows() {
  // The geometries with 64 spare words a page; the others are refused at set-up.
  const std::vector<const Geometry*> large_pages = {&fixtures::kBuild256, &fixtures::kSmall2k};
  const Refusal large_only{553, "Only Large page devices supportted by this BBM now"};
  // Zones of 1,024 blocks: the default geometries are smaller than one zone.
  const std::vector<const Geometry*> zones = {&fixtures::kZones1100};
  const Refusal no_zone{553, "Device does not contain the correct number of blocks for this method"};
  const Exception own_pages{Prop::page_buffers, "the list block's pages are the scheme's own per-socket list pages"};
  return {
  {.id = 53,
   .name = "Quaddle Mode4 style",
   .file = "BBMgr_MODE4",
   .listing = "    Quaddle Mode4 style           \tID=0x35  FileName=BBMgr_MODE4         \n",
   .dtors = {"BBMgr_MODE4", "BBMgr_Skip", "BadBlockMgr"},
   .reference = list_page_reference({"NAND128MMODE4", 1, 19, /*list_in_image=*/false}),
   .exceptions = {own_pages},
   // The list block is counted on top of the image: the job covers it.
   .blocks_past_image = 1},
  {.id = 72,
   .name = "Quaddle Mode5 style",
   .file = "BBMgr_MODE5",
   .listing = "    Quaddle Mode5 style           \tID=0x48  FileName=BBMgr_MODE5         \n",
   .dtors = {"BBMgr_MODE5", "BBMgr_Skip", "BadBlockMgr"},
   .reference = list_page_reference({"NAND002GMODE5", 2, 20, /*list_in_image=*/true}),
   .exceptions = {own_pages}},
  {.id = 21,
   .name = "1000 Logical Block Skip",
   .file = "BBMgr_1000_Logical_Block_Skip",
   .listing = "    1000 Logical Block Skip       \tID=0x15  FileName=BBMgr_1000_Logical_Block_Skip\n",
   .dtors = {"BBMgr_1000_Logical_Block_Skip", "BadBlockMgr"},
   .reference = zone_reference(/*zone0_extra=*/1, /*limit=*/22),
   .geometries = zones,
   .refusal = no_zone},
  {.id = 54,
   .name = "1000 Logical Block Skip 2.0",
   .file = "BBMgr_1000_Logical_Block_Skip_2",
   .listing = "    1000 Logical Block Skip 2.0   \tID=0x36  FileName=BBMgr_1000_Logical_Block_Skip_2\n",
   .dtors = {"BBMgr_2_1000_LogBlock_Skip", "BadBlockMgr"},
   .reference = zone_reference(/*zone0_extra=*/0, /*limit=*/0),
   .geometries = zones,
   .refusal = no_zone},
  {.id = 88,
   .name = "Skip_Ruvelle",
   .file = "BBMgr_Skip_Ruvelle",
   .listing = "    Skip_Ruvelle                  \tID=0x58  FileName=BBMgr_Skip_Ruvelle  \n",
   .dtors = {"BBMgr_Skip_Ruvelle", "BadBlockMgr"},
   .reference = required_good_reference(/*fixed=*/true),
   .geometries = large_pages,
   .refusal = large_only},
  // The area is required; blocks 1 and 2 meet several of the run's sets.
  {.id = 94,
   .name = "Skip with Required Good Blocks",
   .file = "BBMgr_Skip_RGB",
   .listing = "    Skip with Required Good Blocks\tID=0x5E  FileName=BBMgr_Skip_RGB      \n",
   .dtors = {"BBMgr_Skip_RGB", "BadBlockMgr"},
   .reference = required_good_reference(/*fixed=*/false),
   .settings = {{"Required good block area: Start block", 1u}, {"Required good block area: Number of blocks", 2u}},
   .geometries = large_pages,
   .refusal = large_only},
  {.id = 98,
   .name = "Skip Bad Blocks for MLC",
   .file = "BBMgr_Skip_MLC",
   .listing = "    Skip Bad Blocks for MLC       \tID=0x62  FileName=BBMgr_Skip_MLC      \n",
   .dtors = {"BBMgr_Skip_MLC", "BadBlockMgr"},
   .reference = mlc_reference({2, 3, 4, 5, 126, 127}),
   .geometries = default_geometries_and({&fixtures::kPages128})},
  {.id = 138,
   .name = "Skip bad blocks MLC2",
   .file = "BBMgr_Skip_MLC2",
   .listing = "    Skip bad blocks MLC2          \tID=0x8A  FileName=BBMgr_Skip_MLC2     \n",
   .dtors = {"BBMgr_Skip_MLC2", "BadBlockMgr"},
   .reference = mlc_reference({4, 5, 6, 7, 8, 9, 126, 127}),
   .geometries = default_geometries_and({&fixtures::kPages128})},
  {.id = 176,
   .name = "Skip bad blocks MLC4",
   .file = "BBMgr_Skip_MLC4",
   .listing = "    Skip bad blocks MLC4          \tID=0xB0  FileName=BBMgr_Skip_MLC4     \n",
   .dtors = {"BBMgr_Skip_MLC4", "BadBlockMgr"},
   .reference = mlc_reference({4, 5, 6, 7, 8, 9, 126, 127}),
   .geometries = default_geometries_and({&fixtures::kPages128})},
  {.id = 186,
   .name = "Skip bad blocks MLC5",
   .file = "BBMgr_Skip_MLC5",
   .listing = "    Skip bad blocks MLC5          \tID=0xBA  FileName=BBMgr_Skip_MLC5     \n",
   .dtors = {"BBMgr_Skip_MLC5", "BadBlockMgr"},
   .reference = mlc_reference({4, 5, 6, 7, 8, 9, 126, 127}),
   .geometries = default_geometries_and({&fixtures::kPages128})},
  // The conformance images hold no erased page, so every page is programmed.
  {.id = 139,
   .name = "Skip bad blocks MLC3",
   .file = "BBMgr_Skip_MLC3",
   .listing = "    Skip bad blocks MLC3          \tID=0x8B  FileName=BBMgr_Skip_MLC3     \n",
   .dtors = {"BBMgr_Skip_MLC3", "BadBlockMgr"},
   .reference = skip_reference(0)},
  };
}

}  // namespace conftest
