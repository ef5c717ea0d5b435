// Structures that the file-system image schemes with areas write of their own, as their
// targets read them, written from the formats' definitions and sharing nothing with the
// schemes' code: encoders of their codes, builders of the expected structures and readers
// that check every field read back from a device.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fs_pages_device.h"

namespace fsareas {

// ---- 118: the three-area system block ----

namespace selvane {

inline constexpr u32 kPages = 8;
inline constexpr u32 kPlain = 2048;
inline constexpr u32 kPage = 2112;
inline constexpr u32 kAreaStart[3] = {0, 384, 1024};
inline constexpr u32 kListAt[3] = {2560, 4608, 6656};

// GF(2^10), x^10 + x^3 + 1, by a shift register; log[0] unused.
struct Field {
  std::array<u32, 1023> exp{};
  std::array<u32, 1024> log{};
  Field() {
    u32 v = 1;
    for (u32 k = 0; k < 1023; ++k) {
      exp[k] = v;
      log[v] = k;
      v <<= 1;
      if (v & 0x400) v ^= 0x409;
    }
  }
  u32 mul(u32 a, u32 b) const { return a == 0 || b == 0 ? 0 : exp[(log[a] + log[b]) % 1023]; }
};

inline const Field& field() {
  static const Field f;
  return f;
}

// g0 .. g5 of (x - 1)(x - alpha) .. (x - alpha^5), x^6 left out.
inline std::array<u32, 6> generator() {
  const Field& f = field();
  std::vector<u32> g = {1};  // g[i]: coefficient of x^i
  for (u32 i = 0; i < 6; ++i) {
    std::vector<u32> next(g.size() + 1, 0);
    for (std::size_t j = 0; j < g.size(); ++j) {
      next[j + 1] ^= g[j];
      next[j] ^= f.mul(g[j], f.exp[i]);
    }
    g = next;
  }
  return {g[0], g[1], g[2], g[3], g[4], g[5]};
}

// The eight check bytes of 520 sector bytes: six 10-bit registers, R0 the highest; each
// byte a symbol with its bit 0 in symbol bit 9; packed as four 0 bits, then R0 bits 0-9 ..
// R5 bits 0-9, from bit 7 of the first byte.
inline std::array<u8, 8> rs_check(const u8* data) {
  const Field& f = field();
  const std::array<u32, 6> g = generator();
  u32 r[6] = {};
  for (u32 i = 0; i < 520; ++i) {
    u32 sym = 0;
    for (u32 b = 0; b < 8; ++b) sym |= ((data[i] >> b) & 1u) << (9 - b);
    const u32 fb = sym ^ r[0];
    for (u32 k = 0; k < 5; ++k) r[k] = r[k + 1] ^ f.mul(fb, g[5 - k]);
    r[5] = f.mul(fb, g[0]);
  }
  std::vector<int> bits(4, 0);
  for (u32 k = 0; k < 6; ++k)
    for (u32 b = 0; b < 10; ++b) bits.push_back(static_cast<int>((r[k] >> b) & 1u));
  std::array<u8, 8> out{};
  for (u32 i = 0; i < 64; ++i) out[i / 8] = static_cast<u8>(out[i / 8] | bits[i] << (7 - i % 8));
  return out;
}

// The plain system block that a socket's lists give (lists[a]: the bad blocks the mapping of
// area a passed over, in order).
inline std::vector<u8> plain_block(const std::array<std::vector<u32>, 3>& lists) {
  std::vector<u8> b(kPages * kPlain, 0xFF);
  const std::string ver = "OKNFS_SYS_FAT_100S";
  for (std::size_t i = 0; i <= ver.size(); ++i) b[i] = b[15872 + i] = i < ver.size() ? static_cast<u8>(ver[i]) : 0;
  fspages::le32_put(b, 512, 3);
  fspages::le32_put(b, 516, 13);
  fspages::le32_put(b, 520, 11);
  const u32 desc[3][4] = {{528, 0x00010001, 16, 6128}, {692, 0x00010001, 6144, 10240}, {856, 0x00010001, 16384, 16384}};
  for (const auto& d : desc)
    for (u32 i = 0; i < 3; ++i) fspages::le32_put(b, d[0] + 4 * i, d[1 + i]);
  for (u32 a = 0; a < 3; ++a) {
    const u32 at = kListAt[a];
    for (u32 i = 0; i < 8; ++i) b[at + i] = b[at + 2040 + i] = static_cast<u8>("OKNFS1S0"[i]);
    fspages::le32_put(b, at + 8, static_cast<u32>(lists[a].size()));
    for (std::size_t k = 0; k < lists[a].size(); ++k) fspages::le32_put(b, at + 12 + 4 * k, lists[a][k] * 16);
  }
  return b;
}

// Page p of the system block as written, built sector by sector from the plain form.
inline std::vector<u8> written_page(const std::vector<u8>& plain, u32 p) {
  std::vector<u8> page(kPage, 0xFF);
  std::vector<u8> main(plain.begin() + kPlain * p, plain.begin() + kPlain * (p + 1));
  std::array<u8, 4> moved = {0xFF, 0xFF, 0xFF, 0xFF};
  if (p < 2) {
    for (u32 i = 0; i < 4; ++i) moved[i] = main[2000 + i];
    for (u32 i = 0; i < 4; ++i) main[2000 + i] = 0xFF;
  }
  for (u32 k = 0; k < 4; ++k) {
    u8* sector = page.data() + 528 * k;
    for (u32 i = 0; i < 512; ++i) sector[i] = main[512 * k + (i & ~3u) + 3 - (i & 3u)];
    if (k == 0)
      for (u32 i = 0; i < 4; ++i) sector[512 + i] = moved[3 - i];
    const std::array<u8, 8> check = rs_check(sector);
    for (u32 i = 0; i < 8; ++i) sector[520 + i] = check[i];
  }
  return page;
}

// Reads the plain form back from the eight pages as the target reads them: every sector's
// check bytes, bytes 516-519 FF, the mark bytes of pages 0 and 1 FF; then the fields
// against the lists. "" when all holds, else the first difference.
inline std::string read_system_block(const std::vector<std::vector<u8>>& pages,
                                     const std::array<std::vector<u32>, 3>& lists) {
  std::vector<u8> plain(kPages * kPlain, 0xFF);
  char e[160];
  for (u32 p = 0; p < kPages; ++p) {
    const std::vector<u8>& page = pages[p];
    if (page.size() != kPage) return "page " + std::to_string(p) + " has the wrong size";
    for (u32 k = 0; k < 4; ++k) {
      const u8* sector = page.data() + 528 * k;
      const std::array<u8, 8> check = rs_check(sector);
      for (u32 i = 0; i < 8; ++i)
        if (sector[520 + i] != check[i]) {
          std::snprintf(e, sizeof e, "page %u sector %u: check byte %u is %02X, not %02X", p, k, i, sector[520 + i], check[i]);
          return e;
        }
      for (u32 i = (k == 0 && p < 2) ? 516 : 512; i < 520; ++i)
        if (sector[i] != 0xFF) {
          std::snprintf(e, sizeof e, "page %u sector %u: spare byte %u is %02X", p, k, i, sector[i]);
          return e;
        }
      for (u32 i = 0; i < 512; ++i) plain[kPlain * p + 512 * k + i] = sector[(i & ~3u) + 3 - (i & 3u)];
    }
    if (p < 2) {
      for (u32 i = 0; i < 4; ++i) {
        if (page[2048 + i] != 0xFF) return "page " + std::to_string(p) + ": a byte at the mark position is not FF";
        plain[kPlain * p + 2000 + i] = page[512 + 3 - i];
      }
    }
  }
  const std::vector<u8> want = plain_block(lists);
  for (std::size_t i = 0; i < want.size(); ++i)
    if (plain[i] != want[i]) {
      std::snprintf(e, sizeof e, "system block byte %zu is %02X, not %02X (area lists %zu %zu %zu)", i, plain[i], want[i],
                    lists[0].size(), lists[1].size(), lists[2].size());
      return e;
    }
  return "";
}

// Where a socket's image blocks lie and which bad blocks each area's mapping passes over:
// image blocks a.start .. a.start + count - 1 of area a on the good blocks from a.start;
// count is the area's size (Data 2: up to prog), cut to prog. `overrun`: an area other
// than Data 2 whose mapping runs past its end.
struct Plan {
  std::vector<u32> map;  // kNoHome-style 0xFFFFFFFF for the unused tails
  std::array<std::vector<u32>, 3> lists;
  bool overrun = false;
};

inline Plan plan(const std::vector<u32>& bad, u32 blocks, u32 prog, const std::array<u32, 2>& sizes) {
  Plan out;
  out.map.assign(prog, 0xFFFFFFFFu);
  const u32 limits[3] = {384, 1024, 0};
  for (u32 a = 0; a < 3; ++a) {
    const u32 start = kAreaStart[a];
    if (start >= prog) break;
    const u32 size = a < 2 ? sizes[a] : prog - start;
    const u32 count = std::min(size, prog - start);
    u32 b = start;
    for (u32 k = 0; k < count; ++k, ++b) {
      while (b < blocks && std::find(bad.begin(), bad.end(), b) != bad.end()) out.lists[a].push_back(b++);
      out.map[start + k] = b < blocks ? b : 0xFFFFFFFFu;
    }
    if (count > 0 && limits[a] != 0 && b > limits[a]) out.overrun = true;
  }
  return out;
}

}  // namespace selvane

}  // namespace fsareas
