// Conformance rows of the file-system image schemes with header and list pages.
#pragma once

#include "ref_fs_pages.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fs_pages_rows() {
  // The geometries of 2,048 main bytes a page.
  const std::vector<const Geometry*> main_2048 = {&fixtures::kSmall2k, &fixtures::kX16Mid};
  const Exception own_pages{Prop::page_buffers, "the scheme's generated pages are its own per-socket buffers"};
  return {
  // The table block is image block T = blocks - allowed - 1, which the image must reach, and
  // the host serves image reads only inside its request: the last page of a request's last
  // block but T needs the next block's first page, so a job of this scheme is one request.
  // An allowance of all blocks but 16 makes T image block 15 of a 16-block image. The scheme
  // gives the engine mark word 2, which the row names too, so that the run's spare data
  // leaves it erased: the engine refuses image pages marked there.
  {.id = 16,
   .name = "Samsung Windows CE style",
   .file = "BBMgr_SamMS",
   .listing = "    Samsung Windows CE style      \tID=0x10  FileName=BBMgr_SamMS         \n",
   .dtors = {"BBMgr_SamMS", "BadBlockMgr"},
   .reference = forwarding_table_reference(),
   .settings = {{"BB: mark position", 2u}},
   .exceptions = {own_pages},
   .geometry_settings = [](const Geometry& g) { return Settings{{"BB: max allowed", g.blocks - 16}}; },
   .own_image_blocks = 4},
  {.id = 39,
   .name = "Skip CindralOne",
   .file = "BBMgr_Skip_CindralOne",
   .listing = "    Skip CindralOne               \tID=0x27  FileName=BBMgr_Skip_CindralOne\n",
   .dtors = {"BBMgr_Skip_CindralOne", "BadBlockMgr"},
   .reference = cindral_one_reference(),
   .exceptions = {own_pages}},
  {.id = 166,
   .name = "Skip HCC EFFS",
   .file = "BBMgr_Skip_HCC_EFFS",
   .listing = "    Skip HCC EFFS                 \tID=0xA6  FileName=BBMgr_Skip_HCC_EFFS \n",
   .dtors = {"BBMgr_Skip_HCC_EFFS", "BBMgr_Skip", "BadBlockMgr"},
   .reference = hcc_effs_reference(),
   .geometries = main_2048,
   .exceptions = {own_pages}},
  // The header pages keep spare bytes 0 to 8 erased: the engine's check of the image's marks
  // stays on.
  {.id = 250,
   .name = "PLEXANA UBI Style",
   .file = "BBMgr_PLEXANA_UBI",
   .listing = "    PLEXANA UBI Style             \tID=0xFA  FileName=BBMgr_PLEXANA_UBI   \n",
   .dtors = {"BBMgr_PLEXANAUBI", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
   .reference = plexana_ubi_reference(),
   .geometries = main_2048,
   .exceptions = {own_pages,
                  {Prop::unmapped_selected,
                   "image blocks beyond every partition and blank range translate to no block and keep the job's "
                   "selection, and a blank block beyond its range on a socket has none there; the engine leaves them "
                   "out with its line"}},
   .own_image_blocks = 1},
  };
}

}  // namespace conftest
