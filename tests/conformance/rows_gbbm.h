// Conformance rows of the GBBM replacement schemes: GBBM2 (33), GBBM2_UPCB (28), the GBBM
// v2.2 image format (95) and its FENWIX variant (112).
//
// Every row's image is the device image the format expects: the user area's data, then
// UBA start + reserve blocks more. The reserve ends the device, so its start follows the
// geometry; its size leaves the run's allowed count of bad blocks beside the control
// blocks (13 - 3 and 16 - 6). User block 0 lies on block 1; blocks 1 to 6 form the locked
// area, so that both ends of the reserve give replacements.
#pragma once

#include "ref_gbbm.h"
#include "scheme_row.h"

namespace conftest {

inline Settings gbbm_settings(u32 reserve) {
  return {{"UBA area: Start block", 1u},
          {"Unlocked area: Start block", 7u},
          {"RBA area: Number of blocks", reserve},
          {"BB: max allowed", 10u}};
}

// The reserve's start.
inline std::function<Settings(const Geometry&)> gbbm_reserve_start(u32 reserve) {
  return [reserve](const Geometry& g) { return Settings{{"RBA area: Start block", g.blocks - reserve}}; };
}

// The generated pages, the blank page and the pages assembled per socket.
inline const Exception kGbbmOwnBuffers{Prop::page_buffers,
                                       "control pages are assembled in the scheme's own buffers and its blank page"};

// 256-word pages: the power-up refuses them before any block is touched.
inline const Refusal kGbbmSmallWords{552, "Under development.", true};

// A row of the family: its texts, its settings and reserve, the geometries it serves; the
// others are refused at set-up (`refusal`) but 256-word pages, refused at power-up.
inline SchemeRow gbbm_row(u32 id, const char* name, const char* file, const char* listing, Settings settings,
                          u32 reserve, std::vector<const Geometry*> geometries, Refusal refusal) {
  return {.id = id,
          .name = name,
          .file = file,
          .listing = listing,
          .dtors = {file, "BadBlockMgr"},
          .reference = gbbm_reference(id),
          .settings = std::move(settings),
          .geometries = std::move(geometries),
          .refusal = refusal,
          .exceptions = {kGbbmOwnBuffers},
          .geometry_settings = gbbm_reserve_start(reserve),
          .own_image_blocks = 1 + reserve,
          .refusals = {{&fixtures::kX16Small, kGbbmSmallWords}}};
}

inline std::vector<SchemeRow> gbbm_rows() {
  Settings gbbm2 = gbbm_settings(13);
  gbbm2["OS: Start block"] = 0u;
  gbbm2["OS: Number of blocks"] = 0u;
  Settings upcb = gbbm2;
  upcb["LPCB location in image file"] = 0u;
  Settings v22 = gbbm_settings(16);
  v22["NumOfPartEntry"] = 2u;
  const u32 parts[2][4] = {{0x10, 0x1, 0, 40}, {0x11, 0x2, 40, 60}};
  static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
  for (int n = 0; n < 2; ++n)
    for (int f = 0; f < 4; ++f) v22["Partition " + std::to_string(n + 1) + " " + kField[f]] = parts[n][f];
  v22["EPIAID"] = 0x1234u;
  v22["EPIASize"] = 0x200u;
  v22["EPIAInf1"] = std::string("model 7");

  using fixtures::kSmall2k, fixtures::kSmall512, fixtures::kX16Mid;
  const Refusal page_layout{552, "Control block pages do not fit a page of 4096 main and 128 spare bytes"};
  return {
      // 2,048 words are not served: set-up says so before any block is touched.
      gbbm_row(33, "Samsung GBBM2", "BBMgr_GBBM2",
               "    Samsung GBBM2                 \tID=0x21  FileName=BBMgr_GBBM2         \n", gbbm2, 13,
               {&kSmall512, &kX16Mid}, {552, "Under development."}),
      gbbm_row(28, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB",
               "    Samsung GBBM2_UPCB            \tID=0x1C  FileName=BBMgr_GBBM2_UPCB    \n", upcb, 13,
               {&kSmall512, &kSmall2k, &kX16Mid}, page_layout),
      gbbm_row(95, "GBBM v2.2 for SMD Image Format", "BBMgr_GBBM22_SMDImageFormat",
               "    GBBM v2.2 for SMD Image Format\tID=0x5F  FileName=BBMgr_GBBM22_SMDImageFormat\n", v22, 16,
               {&kSmall512, &kSmall2k, &kX16Mid}, page_layout),
      gbbm_row(112, "FENWIX GBBM v2.2", "BBMgr_GBBM22_FENWIX",
               "    FENWIX GBBM v2.2              \tID=0x70  FileName=BBMgr_GBBM22_FENWIX \n", v22, 16,
               {&kSmall512, &kSmall2k, &kX16Mid}, page_layout),
  };
}

}  // namespace conftest
