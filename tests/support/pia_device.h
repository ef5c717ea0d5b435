// Devices of the GBBM v2.2 scheme for PIA files (77) and of XSR with ADI solution (172) as
// their target reads them, written from the formats' definitions and sharing nothing with
// the schemes' code: the replacement rule with its six control blocks, the pages every
// control block must hold (expected bytes), the sector codes computed one data bit at a
// time, and a reader that finds the control blocks on a device by their signatures and
// links, reads the block maps and the XSR partition table, checks every stored code and
// rebuilds the image through the maps (and, for 172, through the bootloader area's skip).
//
// Byte order as in gbbm_device.h: a structure byte j stands at j ^ 1 of a 16-bit device's
// page view.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gbbm_device.h"

namespace piatest {

using gbbmtest::Bytes;
using gbbmtest::DeviceView;
using gbbmtest::factory_bad;
using gbbmtest::Features;
using gbbmtest::ImageView;
using gbbmtest::le16;
using gbbmtest::le32;
using gbbmtest::MapEntry;
using gbbmtest::put16;
using gbbmtest::put32;
using gbbmtest::structure_order;
using fixtures::Geometry;

constexpr u32 kNone = 0xFFFFFFFFu;

// ---- The sector codes, one data bit at a time ----

// The line-column parities of 512 bytes: bit n of lp is LP(n) (n < 18), bit n of cp is
// CP(n) (n < 6), all the parity of every data bit.
struct Parities {
  u32 lp = 0, cp = 0, all = 0;
};

inline Parities parities_of(const u8* d) {
  static const int kColumn[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}};
  Parities p;
  for (u32 i = 0; i < 512; ++i) {
    for (int j = 0; j < 8; ++j) {
      if (((d[i] >> j) & 1) == 0) continue;
      p.all ^= 1;
      // LP(2k) covers the bytes whose index has bit k clear, LP(2k + 1) those with it set.
      for (u32 k = 0; k < 9; ++k) p.lp ^= 1u << (2 * k + ((i >> k) & 1));
      for (int c = 0; c < 6; ++c)
        for (int pos : kColumn[c])
          if (pos == j) p.cp ^= 1u << c;
    }
  }
  return p;
}

// 77's four bytes: the EccGen3 packing inverted, then F0 for an even and A0 for an odd
// number of set bits.
inline std::array<u8, 4> pia_code(const u8* d) {
  const auto three = gbbmtest::line_column_code(d, true);
  return {three[0], three[1], three[2], static_cast<u8>(parities_of(d).all != 0 ? 0xA0 : 0xF0)};
}

// 172's three bytes: V from bit 0 LP(k) to LP17, CP0 to CP5, LP0 to LP(k - 1), k = 4 on
// 8-bit and 6 on 16-bit devices; V inverted, bits 0-7 first.
inline std::array<u8, 3> adi_code(const u8* d, bool wide) {
  const Parities p = parities_of(d);
  const u32 k = wide ? 6 : 4;
  u32 v = 0;
  u32 at = 0;
  for (u32 n = k; n < 18; ++n) v |= ((p.lp >> n) & 1) << at++;
  for (u32 n = 0; n < 6; ++n) v |= ((p.cp >> n) & 1) << at++;
  for (u32 n = 0; n < k; ++n) v |= ((p.lp >> n) & 1) << at++;
  v = ~v;
  return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16)};
}

// ---- A job of the two schemes ----

struct PiaSetup {
  u32 id = 77;  // 77 or 172
  Geometry g;
  u32 uba = 1;  // 77: "UBA area: Start block"
  u32 rba_start = 0;
  u32 rba_blocks = 0;
  u32 unlocked = 7;
  u32 boot = 6;  // 172: "BootCode SizeBlock"
  u32 img_blocks = 0;
  std::vector<std::array<u32, 4>> partitions;  // partitions 1 to n with all four keys: ID, Attribute, Start, Length
  u32 format = 0;                              // "Partition Table Format start size"

  bool adi() const { return id == 172; }
  u32 locked_from() const { return adi() ? 8 : 0; }
  // The first control image block: 77 after the user area's data, 172 at the reserve's
  // start (the image keeps its blocks' numbers up to the reserve).
  u32 user() const { return adi() ? rba_start : img_blocks - uba - rba_blocks; }
  u32 prog() const { return user() + 6; }
  u32 allowed() const { return rba_blocks - 6; }
  u32 block_main_bytes() const { return g.pages_per_block * g.main_bytes; }

  Features features() const {
    Features f;
    f["Bad block handling type"] = id;
    f["RBA area: Start block"] = rba_start;
    f["RBA area: Number of blocks"] = rba_blocks;
    f["Unlocked area: Start block"] = unlocked;
    f["Partition Table Format start size"] = format;
    if (adi()) f["BootCode SizeBlock"] = boot;
    else f["UBA area: Start block"] = uba;
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    for (std::size_t n = 0; n < partitions.size(); ++n)
      for (int k = 0; k < 4; ++k) f["Partition " + std::to_string(n + 1) + " " + kField[k]] = partitions[n][k];
    return f;
  }

  // The XSR table's records: 77 holds one for partition 1 and one for every later
  // partition with a Start, never more than the partitions given; 172 one per partition.
  // With the format key set, Start and Length count bytes and become whole blocks.
  std::vector<std::array<u32, 4>> table() const {
    std::size_t n = partitions.size();
    if (!adi()) {
      std::size_t with_start = 0;
      for (const auto& p : partitions) with_start += p[2] != 0 ? 1 : 0;
      n = std::min(n, 1 + with_start);
    }
    std::vector<std::array<u32, 4>> t(partitions.begin(), partitions.begin() + static_cast<std::ptrdiff_t>(n));
    if (format != 0)
      for (auto& e : t) {
        e[2] /= block_main_bytes();
        e[3] /= block_main_bytes();
      }
    return t;
  }
};

// ---- The replacement rule ----

struct Plan {
  std::vector<u32> ctrl;  // control blocks 0 to 5
  std::vector<std::pair<u32, u32>> listed;  // the list in order, each with its replacement (kNone: none)
  bool overflow = false;

  u32 home(u32 block) const {
    for (const auto& [b, r] : listed)
      if (b == block && r != kNone) return r;
    return block;
  }
  bool bad(u32 block) const {
    return std::any_of(listed.begin(), listed.end(), [&](const auto& e) { return e.first == block; });
  }
};

inline Plan plan_of(const PiaSetup& s, const std::vector<u32>& list) {
  Plan p;
  for (u32 b : list) p.listed.push_back({b, kNone});
  const auto bad = [&](s64 b) { return p.bad(static_cast<u32>(b)); };
  for (s64 b = s.rba_start; b < s.g.blocks && p.ctrl.size() < 4; ++b)
    if (!bad(b)) p.ctrl.push_back(static_cast<u32>(b));
  for (s64 b = s.g.blocks - 1; b >= 0 && p.ctrl.size() < 6; --b)
    if (!bad(b)) p.ctrl.push_back(static_cast<u32>(b));
  s64 top = static_cast<s64>(p.ctrl[5]) - 1, bottom = static_cast<s64>(p.ctrl[3]) + 1;
  for (auto& [b, r] : p.listed) {
    if (b < s.locked_from()) continue;  // the bootloader area's bad blocks are skipped
    if (b < s.unlocked) {
      while (bad(top)) --top;
      r = static_cast<u32>(top--);
    } else if (b < s.rba_start) {
      while (bad(bottom)) ++bottom;
      r = static_cast<u32>(bottom++);
    } else {
      r = b;
    }
  }
  p.overflow = bottom - 1 >= top + 1;
  return p;
}

// The physical block of image block k on a socket (kNone: a padding block of the
// bootloader area, which the scheme does not program).
inline u32 home_of(const PiaSetup& s, const Plan& p, u32 k) {
  if (k >= s.user()) return p.ctrl[k - s.user()];
  if (s.adi() && k < 8) {
    if (k >= s.boot) return kNone;
    // The k-th good block from block 0, which always counts as good.
    u32 b = 0;
    for (u32 good = 0;; ++b) {
      if (b == 0 || !p.bad(b)) {
        if (good == k) return b;
        ++good;
      }
    }
  }
  u32 b = s.adi() ? k : s.uba + k;
  if (!s.adi() && s.uba <= s.rba_start && s.rba_start <= b) b += s.rba_blocks;
  return p.home(b);
}

// ---- The generated pages, in structure order (main bytes, then spare bytes) ----

enum Kind : u32 { kUnlockedPcb = 0, kXsr = 1, kLockedPcb = 2, kUnlockedMap = 3, kLockedMap = 4, kEmptyMap = 5 };

inline bool small_page(const Geometry& g) { return g.main_words() == 512; }

inline Bytes kind_page(const PiaSetup& s, const Plan& p, u32 kind) {
  const Geometry& g = s.g;
  Bytes page(g.page_bytes(), 0xFF);
  u8* m = page.data();
  const auto map = [&](u32 lo, u32 hi) {
    m[0] = 0xFE;
    m[1] = 0xFC;
    m[2] = 0x01;
    m[3] = 0x00;
    u32 n = 0;
    for (std::size_t i = 0; i < p.listed.size() && i < 127; ++i) {
      const auto [b, r] = p.listed[i];
      if (b < lo || b >= hi) continue;
      put16(m + 4 + 4 * n, b);
      put16(m + 6 + 4 * n, r - s.rba_start);
      ++n;
    }
  };
  switch (kind) {
    case kUnlockedPcb: gbbmtest::pcb(m, "ULOCKPCH", p.ctrl[3]); break;
    case kLockedPcb: gbbmtest::pcb(m, "LOCKPCHD", s.adi() ? p.ctrl[5] : p.ctrl[4]); break;
    case kUnlockedMap: map(s.unlocked, s.rba_start); break;
    case kLockedMap: map(s.locked_from(), s.unlocked); break;
    case kEmptyMap: map(0, 0); break;
    case kXsr: {
      const auto t = s.table();
      std::memcpy(m, "XSRPARTI", 8);
      put32(m + 8, 0x00011000);
      put32(m + 12, static_cast<u32>(t.size()));
      for (std::size_t i = 0; i < t.size(); ++i)
        for (int f = 0; f < 4; ++f) put32(m + 16 + 16 * i + 4 * f, t[i][f]);
      break;
    }
  }
  u8* spare = m + g.main_bytes;
  if (small_page(g) && g.bus_width == 8) {
    if (kind == kXsr) return page;
    const auto code = gbbmtest::line_column_code(m, false);
    const u32 ppb = g.pages_per_block;
    if (kind == kUnlockedPcb || kind == kLockedPcb || kind == kUnlockedMap) {
      const u32 number = kind == kUnlockedPcb ? s.rba_start * ppb
                         : kind == kLockedPcb ? (g.blocks - 1) * ppb
                                              : s.rba_start * ppb + 2;
      spare[0] = static_cast<u8>(number);
      spare[1] = static_cast<u8>(number >> 8);
      spare[2] = static_cast<u8>(number >> 16);
      spare[3] = 0xFE;
      std::copy(code.begin(), code.end(), spare + 6);
      spare[9] = spare[10] = 0;
    } else {
      spare[0] = 0xFE;
      std::copy(code.begin(), code.end(), spare + 3);
      spare[6] = spare[7] = 0;
    }
  } else if (small_page(g)) {
    spare[5] = spare[21] = 0xFE;
  } else {
    spare[5] = 0xFE;
    if (s.adi()) {
      const auto code = adi_code(m, g.bus_width == 16);
      std::copy(code.begin(), code.end(), spare + 8);
    } else {
      const auto code = pia_code(m);
      std::copy(code.begin(), code.end(), spare + 8);
    }
  }
  return page;
}

// ---- What each control page holds ----

// Control page `page` of control block k of a socket, as the board shows it.
inline Bytes control_page(const PiaSetup& s, const Plan& p, u32 k, u32 page) {
  const Geometry& g = s.g;
  const u32 w = g.bus_width;
  const Bytes blank(g.page_bytes(), 0xFF);
  const auto view = [&](const Bytes& b) { return structure_order(b, w); };
  const auto kind = [&](u32 kd) { return kind_page(s, p, kd); };
  if (k != 2 && k != 4) return blank;
  const u32 pcb = k == 2 ? kUnlockedPcb : kLockedPcb;
  const u32 map = k == 2 ? kUnlockedMap : kLockedMap;
  if (small_page(g) && w == 8) {
    if (page <= 1) return view(kind(pcb));
    if (page >= 4) return view(kind(map));
    return k == 4 ? view(kind(kXsr)) : blank;
  }
  if (small_page(g)) {
    // The 512 bytes of content twice in the 1,024-byte main area.
    const auto doubled = [&](u32 kd) {
      Bytes b = kind(kd);
      std::copy(b.begin(), b.begin() + 512, b.begin() + 512);
      return view(b);
    };
    if (page == 0) return doubled(pcb);
    if (page == 1) return k == 4 ? doubled(kXsr) : blank;
    if (page <= 3) return doubled(map);
    return blank;
  }
  if (page > 1) return blank;
  // Four sectors of 512 bytes and their chunks of 16 spare bytes from byte 2,048.
  Bytes out(g.page_bytes(), 0xFF);
  const auto sector = [&](u32 j, const Bytes& from) {
    std::copy(from.begin(), from.begin() + 512, out.begin() + 512 * j);
    std::copy(from.begin() + 2048, from.begin() + 2064, out.begin() + 2048 + 16 * j);
  };
  const Bytes first = kind(page == 0 ? pcb : map);
  sector(0, first);
  sector(1, first);
  if (page == 0 && k == 4) {
    sector(2, kind(kXsr));
    sector(3, kind(kXsr));
  }
  if (page == 1) {
    // 172: the empty map; 77: the map's header alone with the map's chunk, whose code is
    // that of the header sector's own bytes: the same bytes as an empty map.
    const Bytes second = kind(kEmptyMap);
    sector(2, second);
    sector(3, second);
  }
  return view(out);
}

// ---- Reading a device ----

struct Reading {
  std::vector<u32> ctrl;
  std::vector<MapEntry> unlocked_map, locked_map;
  std::vector<std::array<u32, 4>> partitions;
};

inline bool erased_block(const DeviceView& dev, const Geometry& g, u32 b) {
  for (u32 p = 0; p < g.pages_per_block; ++p) {
    const auto v = dev(b, p);
    if (!std::all_of(v.begin(), v.end(), [](u8 x) { return x == 0xFF; })) return false;
  }
  return true;
}

// Finds the control blocks and reads them; "" or the first thing the target would not
// find as the format defines it.
inline std::string read_device(const PiaSetup& s, const DeviceView& dev, Reading& r) {
  const Geometry& g = s.g;
  const u32 w = g.bus_width;
  const auto page = [&](u32 b, u32 p) { return structure_order(dev(b, p), w); };
  const auto signature = [&](u32 b, const char* sig) { return std::memcmp(page(b, 0).data(), sig, 8) == 0; };
  const auto link_of = [&](u32 b) { return static_cast<u32>(le16(page(b, 0).data() + 10)); };
  std::vector<u32> unlocked, locked;
  for (u32 b = s.rba_start; b < g.blocks; ++b) {
    if (signature(b, "ULOCKPCH")) unlocked.push_back(b);
    if (signature(b, "LOCKPCHD")) locked.push_back(b);
  }
  if (unlocked.size() != 1 || locked.size() != 1) return "not one unlocked and one locked control block";
  for (u32 b : {unlocked[0], locked[0]}) {
    const Bytes p0 = page(b, 0);
    if (!(p0[8] == 1 && p0[9] == 0 && std::all_of(p0.begin() + 12, p0.begin() + 20, [](u8 x) { return x == 0; })))
      return "PCB page of block " + std::to_string(b) + ": version or zero bytes";
  }
  const u32 upcb = unlocked[0], lpcb = locked[0];
  const u32 second = link_of(upcb);
  if (second <= upcb || second >= g.blocks) return "the unlocked PCB page does not link above its block";
  u32 below = 0;
  if (s.adi()) {
    below = link_of(lpcb);
    if (below >= lpcb) return "the locked PCB page does not link below its block";
  } else {
    if (link_of(lpcb) != lpcb) return "the locked PCB page does not link to its own block";
    // The second locked control block: the next good block below the first.
    below = lpcb - 1;
    while (below > 0 && factory_bad(dev, below)) --below;
  }
  std::vector<u32> before;
  for (u32 b = s.rba_start; b < upcb; ++b)
    if (!factory_bad(dev, b)) before.push_back(b);
  if (before.size() != 2) return "not two control blocks below the unlocked one";
  r.ctrl = {before[0], before[1], upcb, second, lpcb, below};
  for (u32 k : {0u, 1u, 3u, 5u})
    if (!erased_block(dev, g, r.ctrl[k])) return "control block " + std::to_string(k) + " is not blank";

  // The maps: from page 4 of a small 8-bit page's block, pages 2 and 3 on 16-bit devices
  // (the content twice), sectors 0 and 1 of a large page's page 1 with the header alone
  // in sectors 2 and 3.
  for (int area = 0; area < 2; ++area) {
    const u32 b = area == 0 ? upcb : lpcb;
    auto& out = area == 0 ? r.unlocked_map : r.locked_map;
    const Bytes p = page(b, small_page(g) && w == 8 ? 4 : small_page(g) ? 2 : 1);
    if (!(small_page(g) && w == 8) && !std::equal(p.begin(), p.begin() + 512, p.begin() + 512)) return "map not twice";
    if (!small_page(g)) {
      for (u32 j = 2; j < 4; ++j) {
        const u8* sec = p.data() + 512 * j;
        if (!(sec[0] == 0xFE && sec[1] == 0xFC && sec[2] == 1 && sec[3] == 0) ||
            !std::all_of(sec + 4, sec + 512, [](u8 x) { return x == 0xFF; }))
          return "map page without its header sectors";
      }
    }
    const std::string why = gbbmtest::read_map_sector(p.data(), s.rba_start, out);
    if (!why.empty()) return (area == 0 ? "unlocked map: " : "locked map: ") + why;
  }

  // The XSR partition table: pages 2 and 3 of a small 8-bit page's locked block, page 1
  // on 16-bit devices, sector 2 of a large page's page 0.
  const Bytes p = page(lpcb, small_page(g) ? (w == 8 ? 2 : 1) : 0);
  const u8* t = small_page(g) ? p.data() : p.data() + 1024;
  if (std::memcmp(t, "XSRPARTI", 8) != 0 || le32(t + 8) != 0x00011000) return "no XSR partition table";
  const u32 count = le32(t + 12);
  if (count > 31) return "XSR partition count beyond the table";
  for (u32 i = 0; i < count; ++i)
    r.partitions.push_back({le32(t + 16 + 16 * i), le32(t + 20 + 16 * i), le32(t + 24 + 16 * i), le32(t + 28 + 16 * i)});
  for (u32 i = 16 + 16 * count; i < 512; ++i)
    if (t[i] != 0xFF) return "bytes after the XSR table's last entry are not erased";
  return "";
}

// Every stored code of the two control blocks that carry pages, against the bytes the
// device holds: on small 8-bit pages the page numbers and the main area's code, on small
// 16-bit pages the two FE bytes, on large pages every sector's code in its chunk.
inline std::string check_codes(const PiaSetup& s, const Reading& r, const DeviceView& dev) {
  const Geometry& g = s.g;
  const u32 w = g.bus_width;
  for (u32 k : {2u, 4u}) {
    for (u32 pg = 0; pg < g.pages_per_block; ++pg) {
      const Bytes p = structure_order(dev(r.ctrl[k], pg), w);
      if (std::all_of(p.begin(), p.end(), [](u8 x) { return x == 0xFF; })) continue;
      const std::string where = "control block " + std::to_string(k) + " page " + std::to_string(pg);
      const u8* spare = p.data() + g.main_bytes;
      if (small_page(g) && w == 8) {
        if (k == 4 && (pg == 2 || pg == 3)) {
          if (!std::all_of(spare, spare + 16, [](u8 x) { return x == 0xFF; })) return where + ": XSR page with spare bytes";
          continue;
        }
        const auto code = gbbmtest::line_column_code(p.data(), false);
        const bool numbered = pg <= 1 || k == 2;
        const u32 ppb = g.pages_per_block;
        const u32 number = pg <= 1 ? (k == 2 ? s.rba_start * ppb : (g.blocks - 1) * ppb) : s.rba_start * ppb + 2;
        const u8* after = numbered ? spare + 3 : spare;
        if (numbered && static_cast<u32>(spare[0] | spare[1] << 8 | spare[2] << 16) != number)
          return where + ": page number";
        if (!(after[0] == 0xFE && after[1] == 0xFF && after[2] == 0xFF && after[6] == 0 && after[7] == 0))
          return where + ": spare bytes";
        if (!std::equal(code.begin(), code.end(), after + 3)) return where + ": spare code differs from the main area's";
      } else if (small_page(g)) {
        for (u32 j = 0; j < 32; ++j)
          if (spare[j] != (j == 5 || j == 21 ? 0xFE : 0xFF)) return where + ": spare bytes";
      } else {
        for (u32 j = 0; j < 4; ++j) {
          const u8* sector = p.data() + 512 * j;
          const u8* chunk = spare + 16 * j;
          if (std::all_of(sector, sector + 512, [](u8 x) { return x == 0xFF; })) {
            if (!std::all_of(chunk, chunk + 16, [](u8 x) { return x == 0xFF; })) return where + ": blank sector with spare bytes";
            continue;
          }
          static const u8 kHead[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
          if (!std::equal(kHead, kHead + 8, chunk)) return where + ": spare chunk " + std::to_string(j);
          Bytes code;
          if (s.adi()) {
            const auto c = adi_code(sector, w == 16);
            code.assign(c.begin(), c.end());
          } else {
            const auto c = pia_code(sector);
            code.assign(c.begin(), c.end());
          }
          if (!std::equal(code.begin(), code.end(), chunk + 8) ||
              !std::all_of(chunk + 8 + code.size(), chunk + 16, [](u8 x) { return x == 0xFF; }))
            return where + " sector " + std::to_string(j) + ": stored code differs from the sector's";
        }
      }
    }
  }
  return "";
}

// The reading against what the scheme meant, then the image through the decoded maps (and
// 172's bootloader area through its skip over the device's bad blocks). "" or the first
// difference.
inline std::string decode(const PiaSetup& s, const Plan& want, const DeviceView& dev, const ImageView& image) {
  Reading r;
  if (std::string why = read_device(s, dev, r); !why.empty()) return why;
  if (r.ctrl != want.ctrl) return "control blocks differ from the replacement rule's";
  if (std::string why = check_codes(s, r, dev); !why.empty()) return why;
  std::vector<MapEntry> unlocked, locked;
  for (std::size_t i = 0; i < want.listed.size() && i < 127; ++i) {
    const auto [b, rep] = want.listed[i];
    if (b >= s.locked_from() && b < s.unlocked) locked.push_back({b, rep});
    else if (b >= s.unlocked && b < s.rba_start) unlocked.push_back({b, rep});
  }
  if (r.unlocked_map != unlocked) return "unlocked map differs from the replacements";
  if (r.locked_map != locked) return "locked map differs from the replacements";
  if (r.partitions != s.table()) return "XSR partition table differs from the partition keys";
  const auto through_maps = [&](u32 b) {
    for (const auto* m : {&r.unlocked_map, &r.locked_map})
      for (const auto& e : *m)
        if (e.bad == b) return e.replacement;
    return b;
  };
  u32 boot_block = 0;  // 172: the boot code on the good blocks from block 0
  for (u32 k = 0; k < s.user(); ++k) {
    u32 b = 0;
    if (s.adi() && k < 8) {
      if (k >= s.boot) continue;
      while (boot_block != 0 && factory_bad(dev, boot_block)) ++boot_block;
      b = boot_block++;
    } else {
      b = s.adi() ? k : s.uba + k;
      if (!s.adi() && s.uba <= s.rba_start && s.rba_start <= b) b += s.rba_blocks;
      b = through_maps(b);
    }
    if (std::string why = gbbmtest::image_block_mismatch(dev, image, k, b, s.g.pages_per_block); !why.empty()) return why;
  }
  return "";
}

}  // namespace piatest
