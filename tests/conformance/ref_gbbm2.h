// References of the GBBM v2.2 scheme for PIA files (77) and of XSR with ADI solution (172),
// written from their definitions through the readers of tests/support/pia_device.h: the
// framework's failing rules, the bootloader area's rule and the map check, where every
// image block lands by the two-ended replacement rule (and 172's skip in its bootloader
// area), the bytes of every control page, and a decoder that reads the control blocks on
// each device and rebuilds the image through them.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "image.h"
#include "pia_device.h"
#include "reference.h"

namespace conftest {

inline u32 setting_of(const Situation& sit, const std::string& key, u32 otherwise = 0) {
  const auto it = sit.settings.find(key);
  return it != sit.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : otherwise;
}

// Socket d's list as the scheme sees it after the framework's rules.
inline std::vector<u32> listed_after_rules(const Situation& sit, int d) {
  std::vector<u32> list = sit.bad[static_cast<std::size_t>(d)];
  if (list.size() > sit.allowed) list.resize(sit.allowed);
  return list;
}

// The run's image, as the job generates it.
inline sim::Image run_image(const Situation& sit) {
  return sim::Image::from_source(fixtures::make_job(sit.g, sit.img_blocks).image, fixtures::nand_geometry(sit.g));
}

// ---- 77 and 172 ----

inline piatest::PiaSetup pia_setup(u32 id, const Situation& sit) {
  piatest::PiaSetup s;
  s.id = id;
  s.g = sit.g;
  s.uba = setting_of(sit, "UBA area: Start block");
  s.rba_start = setting_of(sit, "RBA area: Start block");
  s.rba_blocks = setting_of(sit, "RBA area: Number of blocks");
  s.unlocked = setting_of(sit, "Unlocked area: Start block");
  s.boot = setting_of(sit, "BootCode SizeBlock");
  s.img_blocks = sit.img_blocks;
  s.format = setting_of(sit, "Partition Table Format start size");
  // The list ends at the first partition without all four keys.
  for (u32 n = 1; n <= 31; ++n) {
    std::array<u32, 4> p{};
    bool all = true;
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    for (int f = 0; f < 4; ++f) {
      const std::string key = "Partition " + std::to_string(n) + " " + kField[f];
      all = all && sit.settings.count(key) != 0;
      p[static_cast<std::size_t>(f)] = setting_of(sit, key);
    }
    if (!all) break;
    s.partitions.push_back(p);
  }
  return s;
}

inline Reference pia_reference(u32 id) {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [id](const Situation& sit) {
    const piatest::PiaSetup st = pia_setup(id, sit);
    Outcome out;
    out.prog = out.read = st.prog();
    framework_failures(sit, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const std::vector<u32> listed = listed_after_rules(sit, d);
      char line[128] = "";
      if (o.fails) continue;
      const auto boot_bad = std::count_if(listed.begin(), listed.end(), [](u32 b) { return b < 8; });
      if (st.adi() && static_cast<u32>(boot_bad) > 8 - st.boot) {
        std::snprintf(line, sizeof line,
                      "There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on DUT%d \n",
                      d + 1);
      } else if (listed.size() > 127) {
        std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(listed.size()),
                      d + 1);
      }
      if (line[0] != '\0') {
        o.fails = true;
        o.reason = line;
        o.report = {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1};
        continue;
      }
      const piatest::Plan plan = piatest::plan_of(st, listed);
      for (u32 k = 0; k < out.prog; ++k) {
        const u32 home = piatest::home_of(st, plan, k);
        o.map.push_back(home == piatest::kNone ? kNoHome : home);
      }
      for (u32 b = st.rba_start; b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [id](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const piatest::PiaSetup st = pia_setup(id, sit);
    if (block < st.user()) return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    return piatest::control_page(st, piatest::plan_of(st, listed_after_rules(sit, dut)), block - st.user(), page);
  };
  r.decode = [id](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    const piatest::PiaSetup st = pia_setup(id, sit);
    const sim::Image image = run_image(sit);
    const sim::NandGeometry ng = fixtures::nand_geometry(sit.g);
    return piatest::decode(st, piatest::plan_of(st, listed_after_rules(sit, dut)), device,
                           [&](u32 b, u32 p) { return sim::test::image_page(image, ng, b, p); });
  };
  return r;
}

}  // namespace conftest
