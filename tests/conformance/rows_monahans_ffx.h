// Conformance rows of the FlashFX block-map schemes and the Monahans-FlashFX composite.
// The FlashFX volumes keep R = device blocks x 24 / 1024 blocks as their reserve and as
// their maximum of bad blocks (3 on the 128-block records, 6 on 256 blocks), which their
// rows name as "BB: max allowed"; their images carry the reserve's blocks behind the data
// blocks, so that image blocks D and D + 1 (the block-map copies) lie inside the image. 141
// keeps the run's maximum as its reserve and carries 10 more blocks.
#pragma once

#include "ref_ffx.h"
#include "scheme_row.h"

namespace conftest {

inline Settings ffx_reserve_settings(const Geometry& g) { return {{"BB: max allowed", g.blocks * 24 / 1024}}; }

inline std::vector<SchemeRow> monahans_ffx_rows() {
  using ffxtest::Codes;
  using ffxtest::Walk;
  const Exception own_pages{Prop::page_buffers,
                            "the block-map pages are the scheme's own per-socket pages and its blank page, from the general heap"};
  const std::vector<const Geometry*> large_spares = {&fixtures::kBuild256, &fixtures::kSmall2k, &fixtures::kX16Mid};
  return {
  {.id = 76,
   .name = "Datalight FlashFX Pro 3.0",
   .file = "BBMgr_Datalight_v3",
   .listing = "    Datalight FlashFX Pro 3.0     \tID=0x4C  FileName=BBMgr_Datalight_v3  \n",
   .dtors = {"BBMgrDatalight_v3", "BadBlockMgr"},
   .reference = ffx_reference(Walk::top_down, Codes::none),
   .exceptions = {own_pages},
   .geometry_settings = ffx_reserve_settings,
   .own_image_blocks = 6},
  // The six-byte codes of the block-map page take spare bytes 40 to 40 + 6 x sectors - 1.
  {.id = 142,
   .name = "FlashFX Pro 3.0 with MarvelECC",
   .file = "BBMgr_Datalight_v3_MVECC",
   .listing = "    FlashFX Pro 3.0 with MarvelECC\tID=0x8E  FileName=BBMgr_Datalight_v3_MVECC\n",
   .dtors = {"BBMgrDatalight_v3MVECC", "BadBlockMgr"},
   .reference = ffx_reference(Walk::run, Codes::six_byte),
   .geometries = large_spares,
   .refusal = {552, nullptr},
   .exceptions = {own_pages},
   .geometry_settings = ffx_reserve_settings,
   .own_image_blocks = 6},
  {.id = 141,
   .name = "TI X-Loader and FFX3.0",
   .file = "BBMgr_TI_XL_FFX3",
   .listing = "    TI X-Loader and FFX3.0        \tID=0x8D  FileName=BBMgr_TI_XL_FFX3    \n",
   .dtors = {"BBMgr_TI_XL_FFX3", "BadBlockMgr"},
   .reference = ffx_reference(Walk::run, Codes::none, true),
   .settings = ti_settings(TiLayout{}),
   .exceptions = {own_pages},
   .own_image_blocks = 10},
  {.id = 210,
   .name = "Datalight FlashFX Pro 4.1",
   .file = "BBMgr_Datalight_v41",
   .listing = "    Datalight FlashFX Pro 4.1     \tID=0xD2  FileName=BBMgr_Datalight_v41 \n",
   .dtors = {"BBMgrDatalight_v3", "BadBlockMgr"},
   .reference = ffx_reference(Walk::top_down, Codes::v41),
   .exceptions = {own_pages},
   .geometry_settings = ffx_reserve_settings,
   .own_image_blocks = 6,
   .built_class = "BBMgrDatalight_v41"},
  {.id = 212,
   .name = "FlashFX Pro 4.1 with OMAP",
   .file = "BBMgr_Datalight_v41_OMAP",
   .listing = "    FlashFX Pro 4.1 with OMAP     \tID=0xD4  FileName=BBMgr_Datalight_v41_OMAP\n",
   .dtors = {"BBMgrDatalight_v3", "BadBlockMgr"},
   .reference = ffx_reference(Walk::top_down, Codes::omap),
   .exceptions = {own_pages},
   .geometry_settings = ffx_reserve_settings,
   .own_image_blocks = 6,
   .built_class = "BBMgrDatalight_v41_OMAP"},
  // 2,048-byte main areas; the FlashFX volume behind the Monahans area needs more than the
  // 128-block records give it (its reserve would be 2 blocks), so the run takes it on the
  // 1,024-block record, with 30 image blocks beyond the run's for the two areas and the
  // volume's reserve. The Monahans scheme's table page is each socket's own too.
  {.id = 236,
   .name = "Monahans_FX41_MIX",
   .file = "BBMgr_Monahans_FX41_MIX",
   .listing = "    Monahans_FX41_MIX             \tID=0xEC  FileName=BBMgr_Monahans_FX41_MIX\n",
   .dtors = {"BBMgr_Monahans_FX41_MIX", "BBMgrDatalight_v3", "BadBlockMgr", "BBMgr_Monahans", "BadBlockMgr", "BadBlockMgr"},
   .reference = mix_reference(),
   .settings = {{"MON: Number of Reserved blocks", 5u}, {"Spare area", 1u}},
   .geometries = {&fixtures::kLarge2k1024},
   .refusal = {553, "Only 2048 page devices supportted by this BBM now"},
   .exceptions = {own_pages},
   .own_image_blocks = 30,
   .refusals = {{&fixtures::kSmall2k, {552, nullptr}}, {&fixtures::kX16Mid, {552, nullptr}}}},
  };
}

}  // namespace conftest
