// The reference of the GBBM replacement schemes (33, 28, 95, 112), written from their
// definitions through the readers of tests/support/gbbm_device.h: the framework's failing
// rules and the scheme's own map check, the user area and the control blocks of every
// passing socket by the two-ended replacement rule, the bytes of every control page, and
// a decoder that finds the control blocks on each device, follows their links, reads the
// maps, the partition table and the EPIA page, checks every stored code and rebuilds the
// image through the maps.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "gbbm_device.h"
#include "image.h"
#include "reference.h"

namespace conftest {

// The job's settings as the family reads them.
inline gbbmtest::GbbmSetup gbbm_setup(u32 id, const Situation& sit) {
  const auto number = [&](const std::string& key) {
    const auto it = sit.settings.find(key);
    return it != sit.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : 0u;
  };
  const auto text = [&](const std::string& key) -> std::optional<std::string> {
    const auto it = sit.settings.find(key);
    if (it == sit.settings.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
  };
  gbbmtest::GbbmSetup s;
  s.id = id;
  s.g = sit.g;
  s.uba = number("UBA area: Start block");
  s.rba_blocks = number("RBA area: Number of blocks");
  s.unlocked = number("Unlocked area: Start block");
  s.img_blocks = sit.img_blocks;
  s.lpcb_location = number("LPCB location in image file");
  for (u32 n = 1; n <= number("NumOfPartEntry"); ++n) {
    const std::string p = "Partition " + std::to_string(n) + " ";
    s.partitions.push_back({number(p + "ID"), number(p + "Attribute"), number(p + "Start"), number(p + "Length")});
  }
  s.epia_id = number("EPIAID");
  s.epia_size = number("EPIASize");
  s.inf1 = text("EPIAInf1");
  s.inf2 = text("EPIAInf2");
  return s;
}

inline Reference gbbm_reference(u32 id) {
  Reference r;
  // The image is the whole device: the user area's data, then the reserve's blocks.
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [id](const Situation& sit) {
    const gbbmtest::GbbmSetup st = gbbm_setup(id, sit);
    Outcome out;
    out.prog = st.prog();
    out.read = st.read();
    framework_failures(sit, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::vector<u32> listed = scheme_list(sit, d);
      if (listed.size() > st.map_limit()) {
        char line[96];
        std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(listed.size()),
                      4 - d);
        fail_with(o, d, line);
        continue;
      }
      const gbbmtest::Plan plan = gbbmtest::plan_of(st, listed);
      for (u32 k = 0; k < out.prog; ++k) o.map.push_back(gbbmtest::home_of(st, plan, k));
      for (u32 b = st.rba_start(); b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [id](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const gbbmtest::GbbmSetup st = gbbm_setup(id, sit);
    const sim::NandGeometry ng = fixtures::nand_geometry(sit.g);
    const auto image_view = [&](u32 b, u32 p) { return sim::test::image_page(image, ng, b, p); };
    if (block < st.user()) return image_view(block, page);
    const std::vector<u32> listed = scheme_list(sit, dut);
    const gbbmtest::Plan plan = gbbmtest::plan_of(st, listed);
    return gbbmtest::control_page(st, plan, static_cast<u32>(listed.size()), block - st.user(), page, image_view);
  };
  r.decode = [id](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    const gbbmtest::GbbmSetup st = gbbm_setup(id, sit);
    return gbbmtest::decode(st, gbbmtest::plan_of(st, scheme_list(sit, dut)), device, run_image_pages(sit));
  };
  return r;
}

}  // namespace conftest
