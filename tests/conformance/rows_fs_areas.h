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
  };
}

}  // namespace conftest
