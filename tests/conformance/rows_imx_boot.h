// Conformance rows of the i.MX boot-area skip schemes.
#pragma once

#include "ref_imx_boot.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> imx_boot_rows() {
  return {
  {.id = 134,
   .name = "Skip_MX31",
   .file = "BBMgr_Skip_MX31",
   .listing = "    Skip_MX31                     \tID=0x86  FileName=BBMgr_Skip_MX31     \n",
   .dtors = {"BBMgr_Skip_MX31", "BBMgr_Skip", "BadBlockMgr"},
   .reference = imxboot::mx31_reference(),
   // Pages of 2,112 bytes: 8-bit 2048 + 64, 16-bit 1024 + 32 words.
   .geometries = {&fixtures::kSmall2k, &fixtures::kX16Mid},
   // The boot area is the device's last four blocks, its record in the image's block D - 4.
   .device_image = true,
   .image_edit = imxboot::mx31_image_edit},
  {.id = 84,
   .name = "Skip with DPS",
   .file = "BBMgr_Skip_DPS",
   .listing = "    Skip with DPS                 \tID=0x54  FileName=BBMgr_Skip_DPS      \n",
   .dtors = {"BBMgr_Skip_DPS", "BadBlockMgr"},
   .reference = imxboot::dps_reference(),
   // 8-bit 2048 + 64-byte pages only; a 16-bit bus is refused with the definition's error.
   .geometries = {&fixtures::kSmall2k},
   .exceptions = {{Prop::page_buffers,
                   "page 0 of each boot block is the socket's patched copy in the scheme's own page buffers"}},
   .refusals = {{&fixtures::kBuild256, {553, "device data width specified niether 16 nor 8!?"}},
                {&fixtures::kX16Small, {553, "device data width specified niether 16 nor 8!?"}},
                {&fixtures::kX16Mid, {553, "device data width specified niether 16 nor 8!?"}}},
   .image_edit = imxboot::dps_image_edit},
  {.id = 177,
   .name = "Skip_MX51",
   .file = "BBMgr_Skip_MX51",
   .listing = "    Skip_MX51                     \tID=0xB1  FileName=BBMgr_Skip_MX51     \n",
   .dtors = {"BBMgr_Skip_MX51", "BBMgr_Skip", "BadBlockMgr"},
   .reference = imxboot::mx51_reference(),
   // Pages of 4,096 + 224 bytes only (8-bit, or 2048 + 112 words); others error 40.
   .geometries = {&fixtures::kWide4k, &fixtures::kX16Wide4k},
   .refusal = {40, ""},
   .exceptions = {{Prop::page_buffers, "the BADT page is each socket's copy in the scheme's own page buffers"}},
   .device_image = true,
   .image_edit = imxboot::mx51_image_edit},
  {.id = 197,
   .name = "Skip_iMX51_2Kpage",
   .file = "BBMgr_Skip_iMX51_2Kpage",
   .listing = "    Skip_iMX51_2Kpage             \tID=0xC5  FileName=BBMgr_Skip_iMX51_2Kpage\n",
   .dtors = {"BBMgr_Skip_iMX51_2Kpage", "BBMgr_Skip", "BadBlockMgr"},
   .reference = imxboot::bbt51_reference(),
   // 2,048-byte main areas: 8-bit 2048 + 64, 16-bit 1024 + 32 words; others error 40.
   .geometries = {&fixtures::kSmall2k, &fixtures::kX16Mid},
   .refusal = {40, ""},
   .exceptions = {{Prop::page_buffers, "page 0 of the table blocks is each socket's table page in the scheme's buffer"}},
   .geometry_settings = [](const Geometry& g) { return imxboot::bbt51_settings(g, 10); },
   // The table blocks are the device's last two.
   .device_image = true},
  };
}

}  // namespace conftest
