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
  };
}

}  // namespace conftest
