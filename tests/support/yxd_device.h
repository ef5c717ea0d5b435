// Devices of the YXD training scheme (148) as their target reads them, written from the
// format's definition and sharing nothing with the scheme's code: the replacement rule,
// the table pages every table block must hold (expected bytes), the even/odd parity words
// computed one data bit at a time, and a reader that finds the two table blocks on a
// device, reads the next free block, the bit mask and the BBT, checks every parity word,
// rebuilds the replacements from the BBT and the device's bad blocks, and the image
// through them.
//
// Byte order as in gbbm_device.h: the tables are little-endian byte strings, and a
// structure byte j stands at j ^ 1 of a 16-bit device's page view.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gbbm_device.h"

namespace yxdtest {

using gbbmtest::Bytes;
using gbbmtest::DeviceView;
using gbbmtest::Features;
using gbbmtest::ImageView;
using gbbmtest::le16;
using gbbmtest::structure_order;
using fixtures::Geometry;
using gbbmtest::factory_bad;

constexpr u32 kNone = 0xFFFFFFFFu;

// ---- The even/odd parity words, one data bit at a time ----

// Of n bytes (n a power of two): bit j of the odd word is the XOR of the data bits t = 8 x
// (byte) + (bit) whose bit j is 1, of the even word of those whose bit j is 0, for j below
// log2(8n).
inline std::pair<u32, u32> odd_even(const u8* d, u32 n) {
  u32 bits = 0;
  while ((1u << bits) < 8 * n) ++bits;
  u32 odd = 0, even = 0;
  for (u32 t = 0; t < 8 * n; ++t) {
    if (((d[t / 8] >> (t % 8)) & 1) == 0) continue;
    for (u32 j = 0; j < bits; ++j) {
      if ((t >> j) & 1) odd ^= 1u << j;
      else even ^= 1u << j;
    }
  }
  return {odd, even};
}

// ---- A job of the scheme ----

struct YxdSetup {
  Geometry g;
  u32 bbt_size = 20;   // "Bad Block Table Size"
  u32 mask_size = 16;  // "Bit Mask Table Size"

  u32 rba_blocks() const { return bbt_size + 2; }
  u32 rba_start() const { return g.blocks - rba_blocks(); }
  u32 allowed() const { return bbt_size; }
  u32 half() const { return g.main_bytes / 2; }
  u32 bbt_pages() const { return (bbt_size + half() - 1) / half(); }

  Features features() const {
    return {{"Bad block handling type", 148u}, {"Bad Block Table Size", bbt_size}, {"Bit Mask Table Size", mask_size},
            {"BB: max allowed", bbt_size}};
  }
};

// ---- The replacement rule ----

struct Plan {
  u32 table[2] = {kNone, kNone};            // the highest good block, the next below it
  std::vector<std::pair<u32, u32>> listed;  // the list in order with its replacements
  u32 next_free = 0;
  std::vector<u32> user_bad;  // the user area's bad blocks, list order: the BBT
  bool fails = false;         // replacements reach table block 1, or the BBT cannot hold them

  u32 home(u32 b) const {
    for (const auto& [bad, r] : listed)
      if (bad == b) return r;
    return b;
  }
};

inline Plan plan_of(const YxdSetup& s, const std::vector<u32>& list) {
  Plan p;
  const auto bad = [&](u32 b) { return std::find(list.begin(), list.end(), b) != list.end(); };
  for (u32 b = s.g.blocks, n = 0; b-- > 0 && n < 2;)
    if (!bad(b)) p.table[n++] = b;
  u32 bottom = s.rba_start();
  for (u32 b : list) {
    if (b >= s.rba_start()) {
      p.listed.push_back({b, b});
      continue;
    }
    while (bad(bottom)) ++bottom;
    p.listed.push_back({b, bottom++});
    p.user_bad.push_back(b);
  }
  p.next_free = bottom;
  p.fails = p.table[1] == kNone || bottom - 1 >= p.table[1] || p.user_bad.size() * 2 > s.bbt_size;
  return p;
}

// The physical block of image block k (kNone: a reserve block, which the scheme does not
// program).
inline u32 home_of(const YxdSetup& s, const Plan& p, u32 k) {
  if (k >= s.g.blocks - 2) return p.table[s.g.blocks - 1 - k];
  if (k >= s.rba_start()) return kNone;
  return p.home(k);
}

// ---- The table pages ----

struct Tables {
  u32 next_free = 0;
  Bytes mask;  // mask_size bytes
  Bytes bbt;   // bbt_size bytes
};

inline Tables tables_of(const YxdSetup& s, const Plan& p) {
  Tables t{p.next_free, Bytes(s.mask_size, 0xFF), Bytes(s.bbt_size, 0xFF)};
  for (u32 b : p.user_bad) t.mask[b / 8] = static_cast<u8>(t.mask[b / 8] & ~(1u << (b % 8)));
  for (std::size_t i = 0; i < p.user_bad.size(); ++i) gbbmtest::put16(t.bbt.data() + 2 * i, p.user_bad[i]);
  return t;
}

// Whether a table block's page carries a table.
inline bool table_page_number(const YxdSetup& s, u32 page) {
  return page == 0 || page == 3 || (page >= 4 && page - 4 < s.bbt_pages());
}

// A table block's page as the board shows it: the image page (as the board shows it) with
// the tables laid over it in structure order and the parity words of every 256-byte half
// of every 512-byte sector in its spare chunk (bytes 8-15: odd, even, odd, even).
inline Bytes table_page(const YxdSetup& s, const Tables& t, u32 page, const Bytes& image_view) {
  const Geometry& g = s.g;
  if (!table_page_number(s, page)) return image_view;
  Bytes b = structure_order(image_view, g.bus_width);
  if (page == 0) gbbmtest::put16(b.data() + 12, t.next_free);
  else if (page == 3) std::copy(t.mask.begin(), t.mask.end(), b.begin());
  else {
    const u32 i = page - 4;
    const u32 l = std::min(s.half(), s.bbt_size - i * s.half());
    std::copy(t.bbt.begin() + i * s.half(), t.bbt.begin() + i * s.half() + l, b.begin());
  }
  for (u32 c = 0; c < g.main_bytes / 256; ++c) {
    const auto [odd, even] = odd_even(b.data() + 256 * c, 256);
    u8* at = b.data() + g.main_bytes + 16 * (c / 2) + 8 + 4 * (c % 2);
    gbbmtest::put16(at, odd);
    gbbmtest::put16(at + 2, even);
  }
  return structure_order(b, g.bus_width);
}

// ---- Reading a device ----

// "" when the device holds the tables the plan means, their parity words, and the image
// through the replacements that the BBT and the device's bad blocks give; else the first
// difference.
inline std::string decode(const YxdSetup& s, const Plan& want, const DeviceView& dev, const ImageView& image) {
  const Geometry& g = s.g;
  const auto page = [&](u32 b, u32 p) { return structure_order(dev(b, p), g.bus_width); };
  u32 table[2] = {kNone, kNone};
  for (u32 b = g.blocks, n = 0; b-- > 0 && n < 2;)
    if (!factory_bad(dev, b)) table[n++] = b;
  if (table[0] != want.table[0] || table[1] != want.table[1]) return "table blocks differ from the rule's";
  Tables got[2];
  for (int k = 0; k < 2; ++k) {
    got[k].next_free = le16(page(table[k], 0).data() + 12);
    const Bytes m = page(table[k], 3);
    got[k].mask.assign(m.begin(), m.begin() + s.mask_size);
    for (u32 i = 0; i < s.bbt_pages(); ++i) {
      const Bytes p = page(table[k], 4 + i);
      const u32 l = std::min(s.half(), s.bbt_size - i * s.half());
      got[k].bbt.insert(got[k].bbt.end(), p.begin(), p.begin() + l);
    }
  }
  if (got[0].next_free != got[1].next_free || got[0].mask != got[1].mask || got[0].bbt != got[1].bbt)
    return "the two table blocks hold different tables";
  const Tables& t = got[0];
  // The BBT's entries up to the first erased one; the mask clears their bits alone.
  std::vector<u32> bbt;
  for (u32 i = 0; i + 1 < s.bbt_size && le16(t.bbt.data() + i) != 0xFFFF; i += 2) bbt.push_back(le16(t.bbt.data() + i));
  if (bbt != want.user_bad) return "BBT differs from the user area's bad blocks";
  Bytes mask(s.mask_size, 0xFF);
  for (u32 b : bbt) mask[b / 8] = static_cast<u8>(mask[b / 8] & ~(1u << (b % 8)));
  if (t.mask != mask) return "bit mask differs from the BBT";
  // Replacements: the BBT's blocks in order on the good blocks from the reserve's start.
  std::vector<std::pair<u32, u32>> repl;
  u32 next = s.rba_start();
  for (u32 b : bbt) {
    while (factory_bad(dev, next)) ++next;
    repl.push_back({b, next++});
  }
  if (t.next_free != next) return "next free block " + std::to_string(t.next_free) + ", the BBT gives " + std::to_string(next);
  // Every parity word of the table pages, then the pages themselves.
  for (int k = 0; k < 2; ++k) {
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      const Bytes b = page(table[k], p);
      const std::string where = "table block " + std::to_string(k) + " page " + std::to_string(p);
      if (table_page_number(s, p)) {
        for (u32 c = 0; c < g.main_bytes / 256; ++c) {
          const auto [odd, even] = odd_even(b.data() + 256 * c, 256);
          const u8* at = b.data() + g.main_bytes + 16 * (c / 2) + 8 + 4 * (c % 2);
          if (le16(at) != odd || le16(at + 2) != even) return where + ": parity words of half " + std::to_string(c);
        }
      }
      const Bytes want_page = table_page(s, t, p, image(g.blocks - 1 - k, p));
      const auto v = dev(table[k], p);
      if (!std::equal(v.begin(), v.end(), want_page.begin(), want_page.end())) return where + " differs";
    }
  }
  for (u32 k = 0; k < s.rba_start(); ++k) {
    u32 b = k;
    for (const auto& [bad, r] : repl)
      if (bad == k) b = r;
    if (std::string why = gbbmtest::image_block_mismatch(dev, image, k, b, g.pages_per_block); !why.empty()) return why;
  }
  return "";
}

}  // namespace yxdtest
