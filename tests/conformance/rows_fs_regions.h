// Conformance rows of the file-system schemes with header bitmaps and fixed regions.
#pragma once

#include "ref_fs_regions.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fs_regions_rows() {
  const Exception own_pages{Prop::page_buffers, "the header and bitmap pages are the scheme's own per-socket buffers"};
  // Four header copies of which one may be bad, two boot copies (the header still names four)
  // and a boot reserve of four blocks, two partitions: 10-13 with a reserve of four, and 18 to
  // the end of the image with the allowed number.
  const Settings icera = {{"ICERA: Boot Code Copies", 2u},
                          {"ICERA: Filesystem Start Block", 10u},
                          {"ICERA: Max BB in Header Area", 1u},
                          {"ICERA: Filesystem 1st Partition Blocks", 4u},
                          {"ICERA: Filesystem 2nd Partition Start Block", 18u}};
  // Devices of about 2,050 blocks and more (smaller ones are refused: the plan would wrap),
  // images of the whole device, built for the target: the blocks that share their block
  // with an earlier one (the region-B tail, the surplus on a region's last block) erased.
  const std::vector<const Geometry*> regions = {&fixtures::kRegions2048, &fixtures::kX16Regions2440};
  const Exception tail{Prop::unmapped_selected,
                       "the region-B tail's blocks after its first share block 192 (revision 128) with it and are "
                       "programmed on no socket"};
  const Exception tarnovile_pages{Prop::page_buffers,
                                  "the management pages are the scheme's own per-socket buffers"};
  return {
  {.id = 51,
   .name = "Tarnovile2",
   .file = "BBMgr_Tarnovile2",
   .listing = "    Tarnovile2                    \tID=0x33  FileName=BBMgr_Tarnovile2    \n",
   .dtors = {"BBMgr_Tarnovile2", "BBMgr_Skip", "BadBlockMgr"},
   .reference = tarnovile_reference(false),
   .geometries = regions,
   .exceptions = {tarnovile_pages, tail},
   .device_image = true},
  {.id = 65,
   .name = "Tarnovile2",
   .file = "BBMgr_Tarnovile2_1_27",
   .listing = "    Tarnovile2                    \tID=0x41  FileName=BBMgr_Tarnovile2_1_27\n",
   .dtors = {"BBMgr_Tarnovile2_1", "BBMgr_Skip", "BadBlockMgr"},
   .reference = tarnovile_reference(true),
   .settings = {{"Tarnovile2 - language cnt", 4u}},
   .geometries = regions,
   .exceptions = {tarnovile_pages, tail},
   .geometry_settings = [](const Geometry& g) { return Settings{{"Tarnovile2 - language cnt", g.blocks >= 2440 ? 5u : 4u}}; },
   .device_image = true},
  {.id = 152,
   .name = "BBM ICERA",
   .file = "BBMgr_ICERA",
   .listing = "    BBM ICERA                     \tID=0x98  FileName=BBMgr_ICERA         \n",
   .dtors = {"BBMgr_ICERA", "BadBlockMgr"},
   .reference = icera_reference(icera::Code::bits16),
   .settings = icera,
   .exceptions = {own_pages},
   .own_image_blocks = 12},
  {.id = 240,
   .name = "BBM ICERA 4bit ECC",
   .file = "BBMgr_ICERA_4bitECC",
   .listing = "    BBM ICERA 4bit ECC            \tID=0xF0  FileName=BBMgr_ICERA_4bitECC \n",
   .dtors = {"BBMgr_ICERA_4bitECC", "BadBlockMgr"},
   .reference = icera_reference(icera::Code::bits4),
   .settings = icera,
   .exceptions = {own_pages},
   .own_image_blocks = 12},
  };
}

}  // namespace conftest
