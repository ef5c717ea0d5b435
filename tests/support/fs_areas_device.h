// Structures that the file-system image schemes with areas write of their own, as their
// targets read them, written from the formats' definitions and sharing nothing with the
// schemes' code: encoders of their codes, builders of the expected structures and readers
// that check every field read back from a device.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <set>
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

// ---- 111: the PocketMory areas, banks, VFL context and flags page ----

namespace pocketmory {

inline constexpr u32 kFlagsPage = 126;
inline constexpr u32 kContextBytes = 2012;

// The PocketMory code: D(x) x^53 mod g(x), g = 0x3CF650C4FC8BFD, the data most significant
// bit first; the remainder's 53 bits most significant first into 7 bytes.
inline std::array<u8, 7> code(const u8* data, std::size_t n) {
  constexpr u64 g = 0x3CF650C4FC8BFDull;  // x^53 .. x^0
  u64 r = 0;                               // 53 bits
  for (std::size_t i = 0; i < n; ++i)
    for (int b = 7; b >= 0; --b) {
      const u64 in = (data[i] >> b) & 1u;
      const u64 top = (r >> 52) & 1u;
      r = (r << 1) & ((u64{1} << 53) - 1);
      if ((top ^ in) != 0) r ^= g & ((u64{1} << 53) - 1);
    }
  std::array<u8, 7> out{};
  for (u32 i = 0; i < 53; ++i)
    if ((r >> (52 - i)) & 1u) out[i / 8] = static_cast<u8>(out[i / 8] | 0x80u >> (i % 8));
  return out;
}

// The spare bytes of a generated page of the kind (0 flags, 1 context) over its main bytes.
inline std::vector<u8> spare(const std::vector<u8>& main, u32 spare_bytes, u32 kind) {
  std::vector<u8> sp(spare_bytes, 0xFF);
  sp[1] = 0x00;
  const u32 sectors = static_cast<u32>(main.size() / 512);
  const u32 codes_at = sectors == 4 ? 16 : 24;
  const u32 covered = sectors == 4 ? 48 : 88;
  sp[8] = kind == 0 ? 0xFF : 0x00;
  for (u32 k = 0; k < sectors; ++k) {
    const std::array<u8, 7> c = code(main.data() + 512 * k, 512);
    for (u32 i = 0; i < 7; ++i) sp[codes_at + 8 * k + i] = c[i];
    sp[codes_at + 8 * k + 7] = 0x00;
  }
  std::vector<u8> block(512, 0xFF);
  for (u32 i = 4; i < covered; ++i) block[i - 4] = sp[i];
  const std::array<u8, 7> c = code(block.data(), 512);
  for (u32 i = 0; i < 7; ++i) sp[covered + i] = sp[covered + 8 + i] = c[i];
  sp[covered + 7] = sp[covered + 15] = 0x00;
  return sp;
}

// The seven areas (index n: area n + 1) and the banks.
struct Areas {
  std::array<u32, 7> start{}, end{}, length{};
  u32 option1 = 0;
  u32 planes() const { return (option1 & 0x000F0000u) != 0 ? 2 : 1; }
  u32 banks() const { return ((option1 & 0x0F000000u) != 0 ? 2 : 1) * ((option1 & 0xF0000000u) != 0 ? 2 : 1); }
};

// One socket by the definition: its failure line (first one only, "" none), its map of image
// blocks (0xFFFFFFFF: not programmed), each bank's context and the reserve blocks no image
// block takes.
struct Socket {
  std::string fail;
  std::vector<u32> map;
  std::vector<std::vector<u8>> context;
  std::set<u32> unused_reserve;
};

inline void put16(std::vector<u8>& b, std::size_t at, u32 v) { fspages::le16_put(b, at, v); }

inline Socket socket(const Areas& a, const std::vector<u32>& bad, u32 blocks, u32 img_blocks, int host_socket,
                     const std::function<bool(u32)>& selected) {
  Socket out;
  const auto is_bad = [&](u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
  const u32 T = a.banks(), share = blocks / T, P = a.planes();
  const auto& S = a.start;
  const auto& E = a.end;
  const auto& L = a.length;
  const auto fail = [&](const std::string& line) {
    if (out.fail.empty()) out.fail = line;
  };
  const std::string dut = "DUT" + std::to_string(host_socket) + " \n";
  for (u32 j = 0; j < T; ++j)
    if (is_bad(j * share)) fail("System block is bad, " + std::to_string(j * share) + " bad block in socket " + std::to_string(host_socket) + " \n");
  // Contexts.
  std::vector<std::vector<u32>> listed(T);
  for (u32 j = 0; j < T; ++j) {
    const u32 base = j * share;
    std::vector<u8> c(kContextBytes, 0xFF);
    fspages::le32_put(c, 0, j);
    for (u32 e = 0; e < 65; ++e) put16(c, 4 + 2 * e, e < 10 ? S[6] / P + e : 0xFFFF);
    put16(c, 134, 0);
    fspages::le32_put(c, 136, 0xFFFFFFFFu);
    fspages::le32_put(c, 140, 3);
    put16(c, 146, 0);
    put16(c, 148, 0);
    for (u32 e = 0; e < 800; ++e) put16(c, 152 + 2 * e, 0);
    u32 count = 0;
    for (u32 b = S[5]; b < S[6]; ++b) {
      if (is_bad(base + b)) ++count;
      put16(c, 152 + 2 * (b - S[5]), is_bad(base + b) ? 0xFFFF : 0);
    }
    const auto append = [&](u32 from, u32 to) {
      for (u32 b = from; b < to; ++b) {
        if (!is_bad(base + b)) continue;
        ++count;
        put16(c, 152 + 2 * listed[j].size(), b);
        listed[j].push_back(b);
        c[1752 + b / 64] = static_cast<u8>(c[1752 + b / 64] & ~(1u << (7 - (b / 8) % 8)));
      }
    };
    append(S[3], S[4]);
    // A pair's flag: 1 when a tested block of it is bad (both on one plane, the first on two).
    for (u32 k = 0; 2 * k < S[5] - S[4]; ++k) {
      const bool b0 = is_bad(base + S[4] + 2 * k);
      const bool b1 = P == 1 && S[4] + 2 * k + 1 < S[5] && is_bad(base + S[4] + 2 * k + 1);
      c[2008 + k] = (b0 || b1) ? 1 : 0;
    }
    for (u32 b = S[4]; b < S[5]; b += P)
      if (is_bad(base + b)) ++count;
    append(S[6], share);
    put16(c, 144, count);
    put16(c, 150, P == 2 ? count - count / 2 : count);
    out.context.push_back(c);
  }
  // The map.
  std::vector<u32> map(blocks, 0xFFFFFFFFu);
  for (u32 j = 0; j < T; ++j)
    for (u32 k = 0; k < share; ++k)
      if (j * (E[6] + 1) + k < blocks) map[j * (E[6] + 1) + k] = j * share + k;
  const auto last_of = [&](u32 n) { return std::min(E[n], n + 1 < 7 ? S[n + 1] - 1 : share - 1); };
  bool toc_short = false, reserve_short = false;
  for (u32 j = 0; j < T; ++j) {
    const u32 base = j * share;
    u32 good = 0, bad4 = 0;
    for (u32 b = S[1]; b <= last_of(1); ++b) good += is_bad(base + b) ? 0 : 1;
    toc_short = toc_short || good < L[1];
    for (u32 b = S[3]; b <= std::min(E[3], share - 1); ++b) bad4 += is_bad(base + b) ? 1 : 0;
    for (u32 b = S[6]; b <= std::min(E[6], share - 1); ++b) bad4 += is_bad(base + b) ? 1 : 0;
    reserve_short = reserve_short || bad4 > E[5] - S[5];
  }
  if (toc_short) fail("Not enough blocks in TOC on " + dut);
  if (reserve_short) fail("Not enough blocks in VFS reserved area on " + dut);
  for (u32 j = 0; j < T; ++j) {
    const u32 base = j * share, img = j * (E[6] + 1);
    u32 b = base + S[1];
    for (u32 k = 0; k < L[1]; ++k, ++b) {
      while (is_bad(b)) ++b;
      map[img + S[1] + k] = b;
    }
    u32 placed = 0;
    for (u32 p = S[2]; placed < L[2] && p + 1 <= last_of(2); p += 2) {
      if (is_bad(base + p) || is_bad(base + p + 1)) continue;
      map[img + S[2] + placed++] = base + p;
      if (placed < L[2]) map[img + S[2] + placed++] = base + p + 1;
    }
    if (placed < L[2]) fail("Not enough blocks in area 3 on " + dut);
    for (u32 n : {3u, 6u})
      for (u32 k = S[n]; k < S[n] + L[n]; ++k) {
        if (!is_bad(base + k)) continue;
        const auto it = std::find(listed[j].begin(), listed[j].end(), k);
        const u32 x = static_cast<u32>(it - listed[j].begin());
        if (it == listed[j].end() || x >= S[6] - S[5] || is_bad(base + S[5] + x)) {
          fail("No good replacement for bad block " + std::to_string(base + k) + " on " + dut);
          continue;
        }
        map[img + k] = base + S[5] + x;
      }
    u32 x = 0;
    while (x < 4 && out.context[j][2008 + x] != 0) ++x;
    if (x < 4 && S[4] + 2 * x < S[5]) {
      fspages::le32_put(out.context[j], 140, (x + 3) % 4);
      map[img + S[4]] = base + S[4] + 2 * x;
    } else {
      fail("No good block for the VFL context on " + dut);
    }
  }
  for (u32 k = 0; k < img_blocks && k < blocks; ++k) {
    if (!selected(k) || !is_bad(map[k])) continue;
    fail("Bad block " + std::to_string(map[k]) + " under image block " + std::to_string(k) + " on " + dut);
    break;
  }
  out.map.assign(img_blocks, 0xFFFFFFFFu);
  std::set<u32> taken;
  for (u32 k = 0; k < img_blocks && k < blocks; ++k)
    if (selected(k)) {
      out.map[k] = map[k];
      taken.insert(map[k]);
    }
  for (u32 j = 0; j < T; ++j)
    for (u32 b = S[5]; b < S[6]; ++b)
      if (taken.count(j * share + b) == 0) out.unused_reserve.insert(j * share + b);
  return out;
}

// Whether image block k is programmed: the data of every area, area 5's first block and
// every bank's block 0; not the blocks between the areas, area 7's tail or the reserve.
inline bool selected(const Areas& a, u32 k) {
  const u32 span = a.end[6] + 1;
  const u32 j = k / span, b = k % span;
  if (j >= a.banks()) return true;
  if (b == 0 || b == a.start[4]) return true;
  if (b >= a.start[5] && b < a.start[6]) return false;
  for (u32 n = 0; n < 7; ++n)
    if (b >= a.start[n] && b < a.start[n] + a.length[n]) return true;
  return false;
}

// The flags page and the context page of a bank as the target reads them.
inline std::vector<u8> flags_page(const std::vector<u8>& context, u32 main_bytes, u32 spare_bytes) {
  std::vector<u8> main(main_bytes, 0xFF);
  for (u32 i = 0; i < 4; ++i) main[i] = context[2008 + i];
  std::vector<u8> page = main;
  const std::vector<u8> sp = spare(main, spare_bytes, 0);
  page.insert(page.end(), sp.begin(), sp.end());
  return page;
}
inline std::vector<u8> context_page(const std::vector<u8>& context, u32 main_bytes, u32 spare_bytes) {
  std::vector<u8> main(main_bytes, 0x00);
  std::copy(context.begin(), context.end(), main.begin());
  std::vector<u8> page = main;
  const std::vector<u8> sp = spare(main, spare_bytes, 1);
  page.insert(page.end(), sp.begin(), sp.end());
  return page;
}

// Reads a context page back: the spare codes against its main bytes, the list against the
// socket's bad blocks, and every listed data block's replacement against the map. "" when
// all holds.
inline std::string read_context_page(const std::vector<u8>& page, u32 main_bytes, const Areas& a, u32 bank,
                                     u32 share, const std::vector<u32>& map) {
  const std::vector<u8> main(page.begin(), page.begin() + main_bytes);
  const std::vector<u8> sp(page.begin() + main_bytes, page.end());
  if (sp != spare(main, static_cast<u32>(sp.size()), 1)) return "context page: the spare bytes or codes differ";
  if (main[0] != bank) return "context page: wrong bank number";
  const u32 count = static_cast<u32>(main[144] | main[145] << 8);
  for (u32 x = 0; x < count && x < 800; ++x) {
    const u32 b = static_cast<u32>(main[152 + 2 * x] | main[153 + 2 * x] << 8);
    for (u32 n : {3u, 6u}) {
      if (b < a.start[n] || b >= a.start[n] + a.length[n]) continue;
      const u32 k = bank * (a.end[6] + 1) + b;
      if (k < map.size() && map[k] != 0xFFFFFFFFu && map[k] != bank * share + a.start[5] + x)
        return "context page: list entry " + std::to_string(x) + " (block " + std::to_string(b) +
               ") is not where the map put its image block";
    }
  }
  return "";
}

}  // namespace pocketmory

}  // namespace fsareas
