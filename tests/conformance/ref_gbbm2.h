// References of the GBBM v2.2 scheme for PIA files (77), XSR with ADI solution (172), the
// YXD training scheme (148) and KOPPERAL (218), written from their definitions through the
// readers of tests/support (pia_device.h, yxd_device.h, kopperal_device.h): the
// framework's failing rules and each
// scheme's own, where every image block lands by its replacement rule, the bytes of every
// page the scheme writes of its own, and a decoder that reads its structures on each
// device and rebuilds the image through them.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "image.h"
#include "kopperal_device.h"
#include "pia_device.h"
#include "reference.h"
#include "yxd_device.h"

namespace conftest {

inline u32 setting_of(const Situation& sit, const std::string& key, u32 otherwise = 0) {
  const auto it = sit.settings.find(key);
  return it != sit.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : otherwise;
}

// A passing socket's map of image blocks 0 to prog - 1 (none: kNoHome), and the blocks
// from `from` to `to` - 1 that hold none of them, which the scheme keeps for itself.
template <class Home>
void map_and_own(SocketOutcome& o, u32 prog, u32 none, const Home& home, u32 from, u32 to) {
  // The loop appends, so o.map[k] is image block k's home only if o.map was empty on entry.
  for (u32 k = 0; k < prog; ++k) {
    const u32 h = home(k);
    o.map.push_back(h == none ? kNoHome : h);
  }
  // This runs after the map is complete, since it searches the whole of it. The bad block list is
  // not consulted, so a bad block in the range that is nobody's home goes into o.own as well.
  for (u32 b = from; b < to; ++b)
    if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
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
      // Presence is tested apart from the value because setting_of gives 0 for a missing key, and
      // 0 is also a value a key can hold, such as a Start at block 0.
      all = all && sit.settings.count(key) != 0;
      p[static_cast<std::size_t>(f)] = setting_of(sit, key);
    }
    // With partitions 1, 2 and 4 complete and 3 lacking its Length, the list holds 1 and 2, and
    // partition 4 is never looked at.
    if (!all) break;
    s.partitions.push_back(p);
  }
  return s;
}

// The lambdas capture id by value because they outlive this call. Each rebuilds the setup and the
// plan from the Situation, so outcome, page and decode agree without sharing state.
inline Reference pia_reference(u32 id) {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [id](const Situation& sit) {
    const piatest::PiaSetup st = pia_setup(id, sit);
    Outcome out;
    out.prog = out.read = st.prog();
    // This has to come before the socket loop, which skips the sockets already failed here and so
    // adds no scheme message to them.
    framework_failures(sit, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const std::vector<u32> listed = scheme_list(sit, d);
      char line[128] = "";
      if (o.fails) continue;
      // Counts the listed blocks among 0 to 7. With st.boot = 6 there are 8 - 6 = 2 to spare, so
      // two bad blocks pass and a third fails the socket. The subtraction is unsigned and relies
      // on st.boot being at most 8.
      const auto boot_bad = std::count_if(listed.begin(), listed.end(), [](u32 b) { return b < 8; });
      if (st.adi() && static_cast<u32>(boot_bad) > 8 - st.boot) {
        // The number printed runs against the index: d = 0 is DUT4 and d = 3 is DUT1.
        std::snprintf(line, sizeof line,
                      "There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on DUT%d \n",
                      4 - d);
      } else if (listed.size() > 127) {
        // A list of 127 blocks still passes and 128 fails. The boot area check comes first, so a
        // socket breaking both rules reports only that one.
        std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(listed.size()),
                      4 - d);
      }
      // An empty line means that no check failed. A failing socket leaves here with no map and no
      // own blocks.
      if (line[0] != '\0') {
        fail_with(o, d, line);
        continue;
      }
      const piatest::Plan plan = piatest::plan_of(st, listed);
      map_and_own(o, out.prog, piatest::kNone, [&](u32 k) { return piatest::home_of(st, plan, k); }, st.rba_start,
                  sit.g.blocks);
    }
    return out;
  };
  r.page = [id](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const piatest::PiaSetup st = pia_setup(id, sit);
    // Blocks below st.user() are plain image data. From there on the content comes from the plan
    // alone, and control_page counts its blocks from st.user(), not from the start of the device.
    if (block < st.user()) return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    return piatest::control_page(st, piatest::plan_of(st, scheme_list(sit, dut)), block - st.user(), page);
  };
  r.decode = [id](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    const piatest::PiaSetup st = pia_setup(id, sit);
    return piatest::decode(st, piatest::plan_of(st, scheme_list(sit, dut)), device, run_image_pages(sit));
  };
  return r;
}

// ---- 148 ----

inline yxdtest::YxdSetup yxd_setup(const Situation& sit) {
  yxdtest::YxdSetup s;
  s.g = sit.g;
  s.bbt_size = setting_of(sit, "Bad Block Table Size");
  s.mask_size = setting_of(sit, "Bit Mask Table Size");
  return s;
}

inline Reference yxd_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& sit) {
    const yxdtest::YxdSetup st = yxd_setup(sit);
    Outcome out;
    out.prog = out.read = sit.g.blocks;
    framework_failures(sit, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::vector<u32> listed = scheme_list(sit, d);
      // plan_of itself decides whether the tables overflow, so the plan is built before the
      // failure check, and home_of is used only on a plan that did not fail.
      const yxdtest::Plan plan = yxdtest::plan_of(st, listed);
      if (plan.fails) {
        char line[96];
        // The count printed is the whole scheme list, not just the blocks beyond the limit.
        std::snprintf(line, sizeof line, "Bad block Table overflow : %d bad blocks on DUT%d \n", static_cast<int>(listed.size()),
                      4 - d);
        fail_with(o, d, line);
        continue;
      }
      map_and_own(o, out.prog, yxdtest::kNone, [&](u32 k) { return yxdtest::home_of(st, plan, k); }, st.rba_start(),
                  sit.g.blocks);
    }
    return out;
  };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const yxdtest::YxdSetup st = yxd_setup(sit);
    const std::vector<u8> view = sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    // Only the last two blocks hold tables: on 1,024 blocks, 1022 and 1023. table_page is not told
    // which of the two it builds; it gets the image's own page as input, which is why the view is
    // read before this test.
    if (block < sit.g.blocks - 2) return view;
    const yxdtest::Plan plan = yxdtest::plan_of(st, scheme_list(sit, dut));
    return yxdtest::table_page(st, yxdtest::tables_of(st, plan), page, view);
  };
  r.decode = [](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    const yxdtest::YxdSetup st = yxd_setup(sit);
    return yxdtest::decode(st, yxdtest::plan_of(st, scheme_list(sit, dut)), device, run_image_pages(sit));
  };
  return r;
}

// ---- 218 ----

inline Reference kopperal_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& sit) {
    // This scheme reads no job settings; the geometry alone fixes its layout.
    const koptest::KopSetup st{sit.g};
    Outcome out;
    out.prog = out.read = sit.g.blocks;
    framework_failures(sit, out);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::vector<u32> listed = scheme_list(sit, d);
      const koptest::Plan plan = koptest::plan_of(st, listed);
      // The reserve exhausted, else a bad table block; the line names the host's socket.
      char line[96] = "";
      // An unplaced bad block takes precedence: the table blocks are checked only when every
      // replacement was found.
      if (plan.unplaced != koptest::kNone) {
        std::snprintf(line, sizeof line, "Not enough reserved blocks to replace bad block %d on DUT%d \n",
                      static_cast<int>(plan.unplaced), static_cast<int>(host_socket(d)));
      } else {
        // The loop ends once a line is written, so with both table blocks bad only st.table(0) is
        // reported.
        for (int k = 0; k < 2 && line[0] == '\0'; ++k)
          if (std::find(listed.begin(), listed.end(), st.table(k)) != listed.end())
            std::snprintf(line, sizeof line, "Not enough blocks for bad block table area %d on DUT%d \n",
                          static_cast<int>(st.table(k)), static_cast<int>(host_socket(d)));
      }
      if (line[0] != '\0') {
        fail_with(o, d, line);
        continue;
      }
      // The range stops before st.table(0), so the table blocks are not entered in o.own.
      map_and_own(o, out.prog, koptest::kNone, [&](u32 k) { return koptest::home_of(st, plan, k); }, st.rba_start(),
                  st.table(0));
    }
    return out;
  };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const koptest::KopSetup st{sit.g};
    // Only page 0 of the blocks from st.table(0) up is generated; their other pages keep the
    // image's data. table_page takes no block number, so a socket's table blocks all expect the
    // same page 0.
    if (page != 0 || block < st.table(0)) return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    return koptest::table_page(st, koptest::plan_of(st, scheme_list(sit, dut)));
  };
  r.decode = [](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    const koptest::KopSetup st{sit.g};
    return koptest::decode(st, koptest::plan_of(st, scheme_list(sit, dut)), device, run_image_pages(sit));
  };
  return r;
}

}  // namespace conftest
