// Conformance rows of the GBBM v2.2 scheme for PIA files (77), XSR with ADI solution (172),
// the YXD training scheme (148) and KOPPERAL (218).
//
// 77's image is the device image of the GBBM family (the user area's data, then UBA start +
// reserve blocks more; the reserve ends the device), with its partitions in bytes. 172's
// image keeps its blocks' numbers: blocks 0 to 7 the bootloader area (six of boot code),
// 8 to 19 the XSR area (locked below block 12), then the reserve of 16 blocks, whose image
// blocks 20 to 25 are the control blocks; the top control blocks are the device's last.
// 148's image is the whole device, with a reserve of 22 blocks at its end (20 replacement
// and two table blocks), a BBT of 20 bytes (10 entries) and a bit mask of the device.
// KOPPERAL's image is the whole device too; its reserve follows the device's size (none
// below 1,024 blocks, where no bad block is allowed), so it meets the 1,024-block device
// as well.
#pragma once

#include "ref_gbbm2.h"
#include "rows_gbbm.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> gbbm2_rows() {
  using fixtures::kSmall2k, fixtures::kSmall512, fixtures::kX16Mid;
  const Refusal page_layout{552, "Control block pages do not fit a page of 4096 main and 128 spare bytes"};
  const Settings common = {{"RBA area: Number of blocks", 16u},
                           {"BB: max allowed", 10u},
                           {"Partition 1 ID", 0x10u},
                           {"Partition 1 Attribute", 0x1u},
                           {"Partition 2 ID", 0x11u},
                           {"Partition 2 Attribute", 0x2u}};
  Settings pia = common;
  pia["UBA area: Start block"] = 1u;
  pia["Unlocked area: Start block"] = 7u;
  pia["Partition Table Format start size"] = 1u;
  // A partial third partition ends the list at two.
  pia["Partition 3 ID"] = 0x12u;
  Settings adi = common;
  adi["Unlocked area: Start block"] = 12u;
  adi["RBA area: Start block"] = 20u;
  adi["BootCode SizeBlock"] = 6u;
  adi["Partition Table Format start size"] = 0u;
  adi["Partition 1 Start"] = 8u;
  adi["Partition 1 Length"] = 4u;
  adi["Partition 2 Start"] = 12u;
  adi["Partition 2 Length"] = 8u;
  const std::vector<const Geometry*> served = {&kSmall512, &kSmall2k, &kX16Mid};
  return {
      {.id = 77,
       .name = "Samsung GBBM2.2 For PIA File",
       .file = "BBMgr_GBBM2_PIA_RFS121",
       .listing = "    Samsung GBBM2.2 For PIA File  \tID=0x4D  FileName=BBMgr_GBBM2_PIA_RFS121\n",
       .dtors = {"BBMgr_GBBM2_PIA_RFS121", "BadBlockMgr"},
       .reference = pia_reference(77),
       .settings = pia,
       .geometries = served,
       .refusal = page_layout,
       .exceptions = {kGbbmOwnBuffers},
       // The reserve ends the device; Start and Length in bytes, not whole blocks.
       .geometry_settings =
           [](const Geometry& g) {
             const u32 block = g.pages_per_block * g.main_bytes;
             Settings s{{"RBA area: Start block", g.blocks - 16},
                        {"Partition 1 Start", 0u},
                        {"Partition 1 Length", 40 * block},
                        {"Partition 2 Start", 40 * block + 7},
                        {"Partition 2 Length", 20 * block - 1}};
             return s;
           },
       .own_image_blocks = 1 + 16,
       .refusals = {{&fixtures::kX16Small, kGbbmSmallWords}}},
      {.id = 172,
       .name = "XSR with ADI solution",
       .file = "BBMgr_ADI_XSR",
       .listing = "    XSR with ADI solution         \tID=0xAC  FileName=BBMgr_ADI_XSR       \n",
       .dtors = {"BBMgr_ADI_XSR", "BadBlockMgr"},
       .reference = pia_reference(172),
       .settings = adi,
       .geometries = served,
       .refusal = page_layout,
       .exceptions = {kGbbmOwnBuffers},
       .own_image_blocks = 20 + 16 - 12,
       .refusals = {{&fixtures::kX16Small, kGbbmSmallWords}}},
      {.id = 148,
       .name = "YXD NAND Training",
       .file = "BBMgr_MTK_YXD",
       .listing = "    YXD NAND Training             \tID=0x94  FileName=BBMgr_MTK_YXD       \n",
       .dtors = {"BBMgr_MTK_YXD", "BadBlockMgr"},
       .reference = yxd_reference(),
       .settings = {{"Bad Block Table Size", 20u}, {"BB: max allowed", 20u}},
       .exceptions = {{Prop::page_buffers, "the table pages are the image pages overlaid in the scheme's own buffers"}},
       .geometry_settings = [](const Geometry& g) { return Settings{{"Bit Mask Table Size", g.blocks / 8}}; },
       .device_image = true},
      {.id = 218,
       .name = "KOPPERAL",
       .file = "BBMgr_KopperalTelecom",
       .listing = "    KOPPERAL                      \tID=0xDA  FileName=BBMgr_KopperalTelecom\n",
       .dtors = {"BBMgrKOPPERAL", "BadBlockMgr"},
       .reference = kopperal_reference(),
       .geometries = default_geometries_and({&fixtures::kSmall512x1024}),
       .exceptions = {{Prop::page_buffers, "the table pages are the scheme's own, in host memory"}},
       // The allowance is at most the reserve: 20 blocks for every full 1,024.
       .geometry_settings = [](const Geometry& g) { return Settings{{"BB: max allowed", std::min(10u, 20 * (g.blocks / 1024))}}; },
       .device_image = true},
  };
}

}  // namespace conftest
