// Reference of the QMP partition schemes, written from their definitions: the partitions
// come from the job's numbered keys (device blocks, Start and End inclusive, a Start of
// 0xFFFFFFFF marking an unused slot); on every socket the i-th data block of a partition
// lands on the i-th good block counted from its Start, so inside [Start, End], on a good
// block and strictly increasing, as long as the reserve (End - Start + 1 - Length blocks)
// absorbs the socket's bad blocks there. A socket whose partition holds more bad blocks
// than its reserve fails with the scheme's line naming the partition's index (from 0) and
// the host's socket number, once per such partition. Image blocks that are not data blocks
// of a used partition are out of the program selection and unmapped here.
//
// Variants, each as its scheme's definition gives it: the keys' family (16 slots numbered
// from 1, or a number of slots numbered from 0 with an image header of whole blocks in
// front of every partition's data), partition 0 written block for block with a block that
// must be good, the XOR-remapped block numbering, pages left out of a partition's last data
// block, zero pages in the initial bad blocks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "reference.h"

namespace conftest {

// One partition slot as its keys give it.
struct PartitionKeys {
  u32 start;
  u32 end;
  u32 length;
};

inline constexpr u32 kUnusedSlot = 0xFFFFFFFFu;

// How a scheme reads and places its partitions.
struct PartitionScheme {
  const char* key_family = "QMP Partition";  // "<family> %u Start" / End / Length
  u32 first_number = 1;                      // the number of slot 0 in its keys
  u32 slots = 16;                            // 0: "QMP Max Partitions" slots
  const char* short_line = "Not enough blocks in partition %d on DUT%d \n";
  bool signed_reserve = false;               // count - reserve compared as a signed value
  bool data_offset = false;                  // "QMP Data Offset" (bus words) heads the image
  bool zinterra = false;                     // slot 0 block for block, block 7 required good,
                                             // the walk skips bad blocks from Start - offset on
  bool xor_remapped = false;                 // keys and image in the XOR-remapped numbering
  bool valid_pages = false;                  // "QMP Partition %d validpagecnt" from slot 4 on
  bool fills_bad_blocks = false;             // zero pages go into the initial bad blocks
  u32 line_index_base = 0;                   // added to the slot's index in short_line
};

// The special features of a layout: the slots in order (unused ones with Start 0xFFFFFFFF),
// padded with unused slots to `slots`.
inline Settings partition_settings(const PartitionScheme& ps, std::vector<PartitionKeys> parts, u32 slots) {
  Settings out;
  parts.resize(slots, PartitionKeys{kUnusedSlot, 0, 0});
  for (u32 p = 0; p < slots; ++p) {
    const std::string n = std::string(ps.key_family) + " " + std::to_string(p + ps.first_number);
    out[n + " Start"] = parts[p].start;
    out[n + " End"] = parts[p].end;
    out[n + " Length"] = parts[p].length;
  }
  if (ps.slots == 0) out["QMP Max Partitions"] = slots;
  return out;
}

namespace partition_ref {

inline u32 setting(const Situation& s, const std::string& key, u32 fallback = 0) {
  const auto it = s.settings.find(key);
  return it != s.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : fallback;
}

inline std::vector<PartitionKeys> slots_of(const PartitionScheme& ps, const Situation& s) {
  const u32 n = ps.slots != 0 ? ps.slots : setting(s, "QMP Max Partitions");
  std::vector<PartitionKeys> parts;
  for (u32 p = 0; p < n; ++p) {
    const std::string k = std::string(ps.key_family) + " " + std::to_string(p + ps.first_number);
    parts.push_back({setting(s, k + " Start"), setting(s, k + " End"), setting(s, k + " Length")});
  }
  return parts;
}

// The image header's blocks: "QMP Data Offset" counts bus words of whole blocks, main and
// spare.
inline u32 offset_blocks(const PartitionScheme& ps, const Situation& s) {
  if (!ps.data_offset) return 0;
  const u64 block_words = static_cast<u64>(s.g.pages_per_block) * (s.g.main_words() + s.g.spare_words());
  return static_cast<u32>(setting(s, "QMP Data Offset") / block_words);
}

// XOR remapping: S main bytes per block, M = S x blocks; the offset by M; device block of
// remapped position x and remapped number of device block d.
struct Remap {
  u64 s;
  u64 offset;
  u32 blocks;

  explicit Remap(const Geometry& g) : s(static_cast<u64>(g.main_bytes) * g.pages_per_block), blocks(g.blocks) {
    const u64 m = s * g.blocks;
    offset = m <= 0x8000000u ? 0x18000000u : m <= 0x10000000u ? 0x10000000u : 0;
  }
  u64 device(u64 x) const { return ((x * s + offset) ^ 0x1FC00000u) / s; }
  u32 remapped(u32 d) const { return static_cast<u32>(((d * s ^ 0x1FC00000u) - offset) / s); }
};

// The n-th number from `from` on that is not in `bad` (sorted).
inline u64 nth_good(const std::vector<u32>& bad, u64 from, u64 n) {
  u64 b = from;
  for (;;) {
    if (b > 0xFFFFFFFFu || !std::binary_search(bad.begin(), bad.end(), static_cast<u32>(b))) {
      if (n == 0) return b;
      --n;
    }
    ++b;
  }
}

// A line of the scheme's event log with up to two numbers.
inline std::string line(const char* format, int a, int b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The failure reports of a power-up after the framework's: a failed socket leaves the
// active set; once none is left the host answers "stop".
struct Reports {
  Outcome& out;
  u8 active;
  bool stopped;

  explicit Reports(Outcome& o) : out(o), active(static_cast<u8>(~o.failing() & 0x0F)), stopped(active == 0) {}
  void fail(int d, const std::string& reason) {
    SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
    if (o.fails) {
      o.further.push_back({reason, {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}});
    } else {
      fail_with(o, d, reason);
    }
    active = static_cast<u8>(active & ~(1u << d));
    stopped = active == 0;
  }
};

}  // namespace partition_ref

// The reference of a scheme with the row's settings (the partitions' keys among them).
inline Reference partition_reference(const PartitionScheme& ps, const Settings& settings) {
  using namespace partition_ref;
  Reference r;
  // The image blocks that carry data: up to the end of the last partition's data.
  r.capacity = [ps, settings](const Geometry& g, u32 allowed) {
    const Situation s{g, settings, {}, 0, allowed};
    u64 end = 0;
    for (const PartitionKeys& k : slots_of(ps, s))
      if (k.start != kUnusedSlot) end = std::max<u64>(end, static_cast<u64>(k.start) + offset_blocks(ps, s) + k.length);
    return static_cast<u32>(std::min<u64>(end, g.blocks));
  };
  r.outcome = [ps](const Situation& s) {
    Outcome out;
    out.prog = s.g.blocks;
    out.read = s.g.blocks;
    const std::vector<PartitionKeys> parts = slots_of(ps, s);
    const u32 dob = offset_blocks(ps, s);
    const Remap remap(s.g);
    for (SocketOutcome& o : out.sockets) o.map.assign(s.g.blocks, 0xFFFFFFFFu);

    framework_failures(s, out);
    Reports reports(out);
    if (reports.stopped) return out;  // the framework's last report ends the power-up

    for (int d = 0; d < 4 && !reports.stopped; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      std::vector<u32> list = scheme_list(s, d);
      if (ps.xor_remapped) {
        for (u32& b : list) b = remap.remapped(b);
        std::sort(list.begin(), list.end());
      }
      const auto listed = [&](u64 b) { return std::binary_search(list.begin(), list.end(), static_cast<u32>(b)); };
      for (u32 p = 0; p < parts.size() && !reports.stopped; ++p) {
        const PartitionKeys& k = parts[p];
        if (k.start == kUnusedSlot) continue;
        if (ps.zinterra && p == 0) {
          // Block for block: data image block Start + DOB + i on block Start + i unless that
          // block is bad; no reserve, no check.
          for (u32 i = 0; i < k.length; ++i) {
            const u32 b = k.start + i;
            o.map[b + dob] = listed(b) ? 0xFFFFFFFFu : b;
          }
          continue;
        }
        const u32 bad = static_cast<u32>(std::count_if(list.begin(), list.end(), [&](u32 b) { return b >= k.start && b <= k.end; }));
        const u32 reserve = k.end - k.start + 1 - k.length;
        bool short_of_blocks = ps.signed_reserve ? static_cast<s32>(bad - reserve) > 0 : bad > reserve;
        // Data block i of the partition, as a position of its numbering.
        const auto data_position = [&](u32 i) -> u64 {
          if (ps.zinterra) {
            // The walk from Start - DOB skips every bad block it meets, the header's too.
            const u64 from = k.start >= dob ? k.start - dob : 0;
            const u64 header_on_walk = k.start - from;
            return nth_good(list, from, header_on_walk + i);
          }
          return nth_good(list, k.start, i);
        };
        if (k.length > 0 && data_position(k.length - 1) > k.end) short_of_blocks = true;
        if (short_of_blocks)
          reports.fail(d, line(ps.short_line, static_cast<int>(p + ps.line_index_base), static_cast<int>(host_socket(d))));
        if (reports.stopped) break;
        if (ps.zinterra && listed(7)) reports.fail(d, line("Block#7 is bad on DUT%d \n", static_cast<int>(host_socket(d)), 0));
        for (u32 i = 0; i < k.length; ++i) {
          const u64 at = data_position(i);
          o.map[k.start + dob + i] = static_cast<u32>(ps.xor_remapped ? remap.device(at) : at);
        }
      }
      if (ps.fills_bad_blocks) o.own.insert(s.bad[static_cast<std::size_t>(d)].begin(), s.bad[static_cast<std::size_t>(d)].end());
    }
    return out;
  };
  if (ps.valid_pages) {
    // From slot 4 on, among the leading used slots: the pages of the last data block behind
    // the valid pages stay erased (the page at the count itself is written).
    r.page = [](const Situation& s, const sim::Image& image, int, u32 block, u32 page) {
      const PartitionScheme v{};
      const std::vector<PartitionKeys> parts = slots_of(v, s);
      for (u32 i = 0; i < parts.size() && parts[i].start != kUnusedSlot; ++i) {
        if (i < 4 || parts[i].length == 0 || block != parts[i].start + parts[i].length - 1) continue;
        const std::string key = "QMP Partition " + std::to_string(i + 1) + " validpagecnt";
        const u32 v_last = setting(s, key) - (parts[i].length - 1) * s.g.pages_per_block;
        if (page > v_last) return std::vector<u8>(s.g.page_bytes(), 0xFF);
      }
      return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    };
  }
  return r;
}

}  // namespace conftest
