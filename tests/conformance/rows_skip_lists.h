// Conformance rows of the skip family's first schemes: the list-page schemes, the zone
// schemes, the required-good-block schemes and the MLC schemes.
#pragma once

#include "ref_skip.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> skip_lists_rows() {
  return {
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
