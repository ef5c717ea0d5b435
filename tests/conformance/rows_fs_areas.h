// Conformance rows of the file-system image schemes with areas: three areas, PocketMory.
#pragma once

#include "ref_fs_areas.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fs_areas_rows() {
  const Exception own_pages{Prop::page_buffers, "the scheme's generated pages are its own per-socket buffers"};
  return {
  // The fixed areas need 2,048 + 64-byte pages on at least 2,048 blocks.
  {.id = 118,
   .name = "Selvane Bad Block Management",
   .file = "BBMgr_SelvaneQ7_Skip",
   .listing = "    Selvane Bad Block Management  \tID=0x76  FileName=BBMgr_SelvaneQ7_Skip\n",
   .dtors = {"BBMgr_SelvaneQ7_Skip", "BadBlockMgr"},
   .reference = selvane_reference(),
   .settings = selvane_settings(),
   .geometries = {&fixtures::kSmall2k2048},
   .exceptions = {own_pages}},
  // Pages of 2,048 main bytes and 128 a block (the flags page is page 126); the image holds
  // the areas up to area 7's data. On a 16-bit bus the generated pages carry FF 00 in the
  // engine's mark word, which the image-mark check would refuse: the row turns the check off
  // there.
  {.id = 111,
   .name = "Samsung PocketMory Filesystem",
   .file = "BBMgr_SAM_PocketMory",
   .listing = "    Samsung PocketMory Filesystem \tID=0x6F  FileName=BBMgr_SAM_PocketMory\n",
   .dtors = {"BBMgr_SAMSUNG_Pocketmory", "BadBlockMgr"},
   .reference = pocketmory_reference(),
   .settings = pocketmory_settings(),
   .geometries = {&fixtures::kPages128, &fixtures::kX16Pages128},
   .exceptions = {own_pages,
                  {Prop::repower,
                   "on a 16-bit bus the context page's spare bytes FF 00 are the engine's mark word: the next "
                   "power-up's scan takes the context block for a bad block and moves the context to the next pair"}},
   .geometry_settings = [](const Geometry& g) {
     return g.bus_width == 16 ? Settings{{"Check BB Marker In DataFile", 0u}} : Settings{};
   },
   .own_image_blocks = kPocketMoryImage - 12},  // the run's image holds 12 blocks
  };
}

}  // namespace conftest
