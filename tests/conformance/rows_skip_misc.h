// Conformance rows of the private-area, no-map replacement, navigation, read-back, EMP,
// block-0-only and fixed-block-0 schemes.
#pragma once

#include "ref_skip_misc.h"
#include "scheme_row.h"

namespace conftest {

// The boot area of the no-map schemes fits only the device of 1024 blocks; geometries
// that the area's table has no row for are refused with the table's own error.
inline std::vector<GeometryRefusal> no_map_refusals() {
  const Refusal not_in_table{40, "Device with these parameters is not found in table"};
  return {{&fixtures::kBuild256, {552, "The boot area of 512 blocks does not fit a device of 256 blocks"}},
          {&fixtures::kSmall512, {552, "The boot area of 1024 blocks does not fit a device of 128 blocks"}},
          {&fixtures::kSmall2k, {552, "The boot area of 512 blocks does not fit a device of 128 blocks"}},
          {&fixtures::kX16Small, not_in_table},
          {&fixtures::kX16Mid, not_in_table}};
}

inline std::vector<SchemeRow> skip_misc_rows() {
  return {
  {.id = 107,
   .name = "Skip Bad Blocks within PrivateArea",
   .file = "BBMgr_Skip_PrivateArea",
   .listing = "    Skip Bad Blocks within PrivateArea\tID=0x6B  FileName=BBMgr_Skip_PrivateArea\n",
   .dtors = {"BBMgr_Skip_PRA", "BadBlockMgr"},
   .reference = private_area_reference(),
   // The largest private area of the 128-block device with 10 bad blocks allowed.
   .settings = {{"Blocks of Private Area", 118u}},
   .geometries = {&fixtures::kBuild256, &fixtures::kSmall2k},
   .refusal = {553, "Only Large page devices supportted by this BBM now"}},
  {.id = 127,
   .name = "QOR No Map style",
   .file = "BBMgr_QOR_No_Map",
   .listing = "    QOR No Map style              \tID=0x7F  FileName=BBMgr_QOR_No_Map    \n",
   .dtors = {"BBMgrQOR_No_Map", "BadBlockMgr"},
   .reference = no_map_reference(false),
   .geometries = {&fixtures::kSmall512x1024},
   .refusals = no_map_refusals()},
  {.id = 23,
   .name = "Brisco Navigation Skip",
   .file = "BBMgr_Brisco_Nav_Skip",
   .listing = "    Brisco Navigation Skip        \tID=0x17  FileName=BBMgr_Brisco_Nav_Skip\n",
   .dtors = {"BBMgr_Brisco_Nav_Skip", "BadBlockMgr"},
   .reference = skip_reference(0)},
  {.id = 140,
   .name = "BBM_ReadBack",
   .file = "BBMgr_ReadBack",
   .listing = "    BBM_ReadBack                  \tID=0x8C  FileName=BBMgr_ReadBack      \n",
   .dtors = {"BBMgr_ReadBack", "BadBlockMgr"},
   .reference = read_back_reference(),
   // The window moved down from chip block 2, with the mark judged at spare word 0.
   .settings = {{"BBM RB: Move Read Blocks", 1u},
                {"BBM RB: Read Chip Blocks From", 2u},
                {"BBM RB: BB Mark Style", 3u},
                {"BBM RB: BB Mark Location", 0u}},
   .exceptions = {{Prop::lists_cut, "the read-back scheme judges no list: it fails no socket and cuts no list"},
                  {Prop::maps_avoid_bad,
                   "bad blocks beyond a socket's list are unknown to the scheme and are read and programmed like good "
                   "ones"}}},
  {.id = 150,
   .name = "Orvietta Navigation large blocks",
   .file = "BBMgr_Orvietta_Nav_Skip",
   .listing = "    Orvietta Navigation large blocks\tID=0x96  FileName=BBMgr_Orvietta_Nav_Skip\n",
   .dtors = {"BBMgr_Orvietta_Nav_Skip", "BadBlockMgr"},
   .reference = skip_reference(0),
   .geometries = {&fixtures::kSmall512, &fixtures::kSmall2k},
   .refusal = {553, "Bad block marks of this scheme are defined for 8-bit devices only"}},
  {.id = 146,
   .name = "EMP File System for SDKR2A",
   .file = "BBMgr_EMP_SDKR2A",
   .listing = "    EMP File System for SDKR2A    \tID=0x92  FileName=BBMgr_EMP_SDKR2A    \n",
   .dtors = {"BBMgr_EMP_SDKR2A", "BadBlockMgr"},
   .reference = emp_reference()},
  {.id = 209,
   .name = "Block 0 Only",
   .file = "BBMgr_Block0Only",
   .listing = "    Block 0 Only                  \tID=0xD1  FileName=BBMgr_Block0Only    \n",
   .dtors = {"BBMgr_Block0OnlyType", "BBMgr_Skip", "BadBlockMgr"},
   .reference = block0_only_reference()},
  {.id = 169,
   .name = "QOR No Map Config style",
   .file = "BBMgr_QOR_No_Map_Config",
   .listing = "    QOR No Map Config style       \tID=0xA9  FileName=BBMgr_QOR_No_Map_Config\n",
   .dtors = {"BBMgrQOR_No_Map_Config", "BadBlockMgr"},
   .reference = no_map_reference(true),
   // Fewer bad blocks in the area than the run allows a socket, so that the area's limit fails sockets.
   .settings = {{"# of Allowable Bad Blocks in Boot Area", 4u}},
   .geometries = {&fixtures::kSmall512x1024},
   .refusals = no_map_refusals()},
  {.id = 254,
   .name = "Skip with Check image ECC",
   .file = "BBMgr_Skip_with_Check_image_ECC",
   .listing = "    Skip with Check image ECC     \tID=0xFE  FileName=BBMgr_Skip_with_Check_image_ECC\n",
   .dtors = {"BBMgr_Skip_with_Check_image_ECC", "BBMgr_Skip", "BadBlockMgr"},
   .reference = fixed_block0_reference(),
   .exceptions = {{Prop::maps_avoid_bad, "image block 0 lies on block 0 of every socket, bad or not"}}},
  };
}

}  // namespace conftest
