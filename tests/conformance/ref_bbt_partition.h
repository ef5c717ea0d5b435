// References of the partition schemes with two-bit bad-block tables, written from their
// definitions; the tables are read with the readers of two_bit_tables.h.
//
// U-Boot (184): the QMP partitions (ref_partition.h); on every socket the table blocks, the
// device's last two, on themselves, page 0 the socket's table in the U-Boot form (main
// table in the last block, mirror below it), the other pages FF. A socket still in the job
// with a bad block among the last four blocks fails with "Device failed due to bad block in
// table area: skt:%d blkNum:%d" (DUT index, the first such block) and a bad-block report of
// value 0; one whose map puts a data block on a table block fails with its own line.
//
// Linux table (160): the QMP partitions with zero pages in the initial bad blocks; page 0
// of every data block from the last used partition's Start on (none when that is the first
// slot's Start) holds the socket's flat Linux table page. A socket that lists a block from
// 2,048 on fails before the maps are built; the run's devices have fewer blocks.
//
// Mixed style (156): partitions with a style each, image block b on device block b; the
// data of a partition are its first Length blocks (style 2: its last Length blocks).
// Style 0 and 3 block for block, a bad block's data written nowhere on that socket; style
// 1 the skip rule from Start; style 2 counted down from End (the k-th block below End on
// the k-th good block below End). Image blocks in no partition are out of the selection
// and read back erased. A socket still in the job with more bad blocks in a partition
// (counted in the first partition whose [Start, End] holds them) than its maxBB fails with
// "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n" and
// a bad-block report of value 1; so does one whose skipping partition (style 1 or 2) has
// more bad blocks than its reserve, whatever its maxBB. The pages of style 2 and 3 blocks that cover blocks of
// the device are the socket's mixed-style table pages over the image's.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ref_partition.h"
#include "two_bit_tables.h"

namespace conftest {


// 184: the QMP placement with the row's partitions (which end before the table blocks), the
// table blocks on themselves, their page 0 the socket's table.
inline Reference uboot_reference(const Settings& settings) {
  Reference r = partition_reference(PartitionScheme{}, settings);
  const auto placement = r.outcome;
  r.outcome = [placement](const Situation& s) {
    Outcome out = placement(s);
    const u32 d_blocks = s.g.blocks;
    u8 active = static_cast<u8>(~out.failing() & 0x0F);
    const auto fail = [&](int d, const std::string& line, sim::SocketFail report) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      o.fails = true;
      o.reason = line;
      o.report = report;
      active = static_cast<u8>(active & ~(1u << d));
    };
    const std::vector<PartitionKeys> parts = partition_ref::slots_of(PartitionScheme{}, s);
    for (int d = 0; d < 4 && active != 0; ++d) {
      if ((active & (1u << d)) == 0) continue;
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const std::vector<u32> list = scheme_list(s, d);
      const auto in_area = std::find_if(list.begin(), list.end(), [&](u32 b) { return b + 4 >= d_blocks; });
      if (in_area != list.end()) {
        char line[96];
        std::snprintf(line, sizeof line, "Device failed due to bad block in table area: skt:%d blkNum:%d", static_cast<int>(host_socket(d)),
                      static_cast<int>(*in_area));
        fail(d, line, {AlgorithmTypes::DEV_OP_BADBLOCK, static_cast<u8>(1u << d), 0, 0});
        continue;
      }
      for (const PartitionKeys& k : parts) {
        if (k.start == kUnusedSlot) continue;
        u32 hit = kNoHome;
        for (u32 i = 0; i < k.length && hit == kNoHome; ++i) {
          const u32 at = o.map[k.start + i];
          if (at != kNoHome && at >= d_blocks - 2) hit = k.start + i;
        }
        if (hit != kNoHome) {
          char line[96];
          std::snprintf(line, sizeof line, "Image block %d lands on bad block table block %d on DUT%d \n",
                        static_cast<int>(hit), static_cast<int>(o.map[hit]), static_cast<int>(host_socket(d)));
          fail(d, line, {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1});
          break;
        }
      }
    }
    for (SocketOutcome& o : out.sockets) {
      o.map[d_blocks - 2] = d_blocks - 2;
      o.map[d_blocks - 1] = d_blocks - 1;
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block < s.g.blocks - 2) return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    if (page != 0) return std::vector<u8>(s.g.page_bytes(), 0xFF);
    return twobit::uboot_page(s.g, scheme_list(s, dut), block == s.g.blocks - 2);
  };
  r.decode = [](const Situation& s, const Outcome&, int dut, const PageView& device) -> std::string {
    const std::vector<u32> list = scheme_list(s, dut);
    for (u32 k = 0; k < 2; ++k) {
      const u32 block = s.g.blocks - 1 - k;
      const std::string got = twobit::uboot_read(s.g, device(block, 0), list, k == 1);
      if (!got.empty()) return "table block " + std::to_string(block) + ": " + got;
      for (u32 page = 1; page < s.g.pages_per_block; ++page) {
        const auto bytes = device(block, page);
        if (!std::all_of(bytes.begin(), bytes.end(), [](u8 v) { return v == 0xFF; }))
          return "table block " + std::to_string(block) + " page " + std::to_string(page) + " not FF";
      }
    }
    return "";
  };
  return r;
}

// 160's first image block with the table in page 0; the device's blocks: none.
inline u32 linux_table_block(const Situation& s) {
  const std::vector<PartitionKeys> parts = partition_ref::slots_of(PartitionScheme{}, s);
  u32 from = s.g.blocks;
  for (const PartitionKeys& k : parts)
    if (k.start != kUnusedSlot) from = k.start;
  return from == parts[0].start ? s.g.blocks : from;
}

inline Reference linux_bbt_reference(const Settings& settings) {
  Reference r = partition_reference(PartitionScheme{.fills_bad_blocks = true}, settings);
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block < linux_table_block(s) || page != 0) return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    return twobit::linux_page(s.g, scheme_list(s, dut));
  };
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const std::vector<u32>& map = want.sockets[static_cast<std::size_t>(dut)].map;
    // The host programs only the blocks its image holds.
    for (u32 k = linux_table_block(s); k < map.size() && k < s.img_blocks; ++k) {
      if (map[k] == kNoHome) continue;
      const std::string got = twobit::linux_read(s.g, device(map[k], 0), scheme_list(s, dut));
      if (!got.empty()) return "image block " + std::to_string(k) + " on block " + std::to_string(map[k]) + ": " + got;
    }
    return "";
  };
  return r;
}

struct MixedPart {
  u32 start;
  u32 end;
  u32 length;
  u32 style;
};

inline Settings mixed_settings(const std::vector<MixedPart>& parts) {
  Settings out;
  for (u32 p = 0; p < parts.size(); ++p) {
    const std::string n = "QMP Partition " + std::to_string(p + 1);
    out[n + " Start"] = parts[p].start;
    out[n + " End"] = parts[p].end;
    out[n + " Length"] = parts[p].length;
    out[n + " Style"] = parts[p].style;
  }
  return out;
}

namespace mixed_ref {

inline u32 max_bb(const MixedPart& p) {
  if (p.style == 0) return p.end - p.start;
  if (p.style == 3) return p.end == p.start ? 0 : p.end - p.start - 1;
  return p.end - p.start + 1 - p.length;
}

// The partition whose data hold image block b; parts.size() when none does.
inline std::size_t find(const std::vector<MixedPart>& parts, u32 b) {
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const MixedPart& k = parts[p];
    if (b < k.start || b > k.end) continue;
    if (k.style == 2 ? static_cast<s64>(b) > static_cast<s64>(k.end) - k.length : b < static_cast<u64>(k.start) + k.length)
      return p;
  }
  return parts.size();
}

// Counted down from end: c = d; while [c, hi] holds n listed blocks, hi = c - 1, c -= n.
inline u32 count_down(const std::vector<u32>& list, u32 d, u32 end) {
  s64 c = d, hi = end;
  for (;;) {
    const s64 n = std::count_if(list.begin(), list.end(), [&](u32 x) { return x >= c && x <= hi; });
    hi = c - 1;
    c -= n;
    if (n == 0 || c < 0) break;
  }
  return c < 0 ? kNoHome : static_cast<u32>(c);
}

inline bool table_style(u32 style) { return style == 2 || style == 3; }

}  // namespace mixed_ref

inline Reference mixed_reference(const std::vector<MixedPart>& parts) {
  using namespace mixed_ref;
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [parts](const Situation& s) {
    Outcome out;
    out.prog = out.read = std::min(s.img_blocks, s.g.blocks);
    framework_failures(s, out);
    u8 active = static_cast<u8>(~out.failing() & 0x0F);
    for (int d = 0; d < 4 && active != 0; ++d) {
      if ((active & (1u << d)) == 0) continue;
      const std::vector<u32> list = scheme_list(s, d);
      std::vector<u32> count(parts.size(), 0);
      for (u32 x : list) {
        for (std::size_t p = 0; p < parts.size(); ++p) {
          if (x < parts[p].start || x > parts[p].end) continue;
          ++count[p];
          break;
        }
      }
      for (std::size_t p = 0; p < parts.size(); ++p) {
        const MixedPart& m = parts[p];
        // A skipping partition's data must fit its blocks, whatever maxBB allows.
        const bool short_of_room = (m.style == 1 || m.style == 2) && count[p] + static_cast<u64>(m.length) > m.end + 1ull - m.start;
        if (count[p] <= max_bb(m) && !short_of_room) continue;
        char line[128];
        if (count[p] > max_bb(m))
          std::snprintf(line, sizeof line, "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                        static_cast<int>(count[p]), static_cast<int>(p), static_cast<int>(host_socket(d)), static_cast<int>(max_bb(m)));
        else
          std::snprintf(line, sizeof line, "Partition#%d cannot hold its data with %d bad blocks on DUT%d\n", static_cast<int>(p),
                        static_cast<int>(count[p]), static_cast<int>(host_socket(d)));
        SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
        o.fails = true;
        o.reason = line;
        o.report = {AlgorithmTypes::DEV_OP_BADBLOCK, static_cast<u8>(1u << d), 0, 1};
        active = static_cast<u8>(active & ~(1u << d));
        break;
      }
    }
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const std::vector<u32> list = scheme_list(s, d);
      const auto listed = [&](u32 b) { return std::binary_search(list.begin(), list.end(), b); };
      for (u32 k = 0; k < out.prog; ++k) {
        const std::size_t p = find(parts, k);
        if (p == parts.size()) {
          o.map.push_back(kNoHome);
          continue;
        }
        const MixedPart& m = parts[p];
        switch (m.style) {
          case 1: o.map.push_back(static_cast<u32>(partition_ref::nth_good(list, m.start, k - m.start))); break;
          case 2: o.map.push_back(count_down(list, k, m.end)); break;
          default: o.map.push_back(listed(k) ? kNoHome : k); break;
        }
      }
    }
    return out;
  };
  r.page = [parts](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    std::vector<u8> bytes = sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    const std::size_t p = find(parts, block);
    const u64 first = static_cast<u64>(page) * 4 * s.g.main_bytes;
    if (p == parts.size() || !table_style(parts[p].style) || first > s.g.blocks) return bytes;
    return twobit::mixed_page(s.g, bytes, scheme_list(s, dut), static_cast<u32>(first), block == s.g.blocks - 1);
  };
  r.decode = [parts](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const auto image = run_image_pages(s);
    const std::vector<u32>& map = want.sockets[static_cast<std::size_t>(dut)].map;
    for (u32 k = 0; k < map.size() && k < s.img_blocks; ++k) {
      const std::size_t p = find(parts, k);
      if (p == parts.size() || !table_style(parts[p].style) || map[k] == kNoHome) continue;
      for (u32 page = 0; static_cast<u64>(page) * 4 * s.g.main_bytes <= s.g.blocks && page < s.g.pages_per_block; ++page) {
        const std::string got = twobit::mixed_read(s.g, device(map[k], page), image(k, page), scheme_list(s, dut),
                                                   page * 4 * s.g.main_bytes, k == s.g.blocks - 1);
        if (!got.empty())
          return "image block " + std::to_string(k) + " page " + std::to_string(page) + " on block " + std::to_string(map[k]) +
                 ": " + got;
      }
    }
    return "";
  };
  return r;
}

}  // namespace conftest
