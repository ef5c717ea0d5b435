// Readers of the i.MX NAND-controller table pages, written from the page's definition and
// sharing nothing with the code that writes them: the two-bit table (block b in table byte
// b / 4, bits 2 (b % 4) and 2 (b % 4) + 1, 11 good and 00 bad), the pattern "Bbt0" or
// "1tbB" and the version 01 at byte 512, the second half of the table from page byte 528
// on; the controller's Reed-Solomon check bytes (GF(2^9), x^9 + x^4 + 1, eight roots
// alpha^1 .. alpha^8) by Horner division with shift-and-add products; the four-byte
// line-column code of the MECC form, and the i.MX31 form (the table from byte 0, the
// pattern at P = main words / 4, the controller's Hamming values behind it), both from the
// line and column parities of line_column_ref.h.
//
// Pages are compared as the device holds them: on a 16-bit device the builder swapped the
// page in byte pairs before the check bytes were computed over it and stored.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "line_column_ref.h"
#include "nandtypes.h"

namespace imxtest {

using Bytes = std::vector<u8>;

inline constexpr u8 kMain[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
inline constexpr u8 kMirror[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"

// ---- GF(2^9) and the controller's Reed-Solomon code ----

inline u32 gf9_mul(u32 a, u32 b) {
  u32 r = 0;
  for (; b != 0; b >>= 1) {
    if (b & 1) r ^= a;
    a <<= 1;
    if (a & 0x200) a ^= 0x211;
  }
  return r;
}

// g(x) = (x + alpha) .. (x + alpha^8); entry i the coefficient of x^i (entry 8 is 1).
inline std::array<u32, 9> rs_generator() {
  std::array<u32, 9> g{};
  g[0] = 1;
  u32 root = 1;
  for (int i = 1; i <= 8; ++i) {
    root = gf9_mul(root, 2);
    std::array<u32, 9> next{};
    for (int k = 0; k < 8; ++k) {
      next[static_cast<std::size_t>(k + 1)] ^= g[static_cast<std::size_t>(k)];
      next[static_cast<std::size_t>(k)] ^= gf9_mul(g[static_cast<std::size_t>(k)], root);
    }
    g = next;
  }
  return g;
}

// The nine check bytes of the 528-byte sector at `sector`: bytes 0-518 and an FF for byte
// 519, inverted, as a little-endian bit stream of 462 nine-bit symbols (the first the
// highest coefficient); the remainder of M(x) x^8 by g(x), Horner's rule one symbol at a
// time; X = r7 + r6 2^9 + ... + r0 2^63; check byte k = NOT (X >> 8k).
inline Bytes rs_check(const u8* sector) {
  static const std::array<u32, 9> g = rs_generator();
  const auto bit = [&](u32 i) {
    const u32 k = i / 8;
    const u8 inv = static_cast<u8>(~(k < 519 ? sector[k] : 0xFF));
    return (inv >> (i % 8)) & 1u;
  };
  std::array<u32, 8> r{};  // r[j]: coefficient of x^j
  for (u32 s = 0; s < 462; ++s) {
    u32 sym = 0;
    for (u32 b = 0; b < 9; ++b) sym |= bit(9 * s + b) << b;
    const u32 f = r[7] ^ sym;
    for (int j = 7; j > 0; --j) r[static_cast<std::size_t>(j)] = r[static_cast<std::size_t>(j - 1)] ^ gf9_mul(f, g[static_cast<std::size_t>(j)]);
    r[0] = gf9_mul(f, g[0]);
  }
  Bytes out(9, 0);
  u32 pos = 0;
  for (int reg = 7; reg >= 0; --reg)
    for (u32 b = 0; b < 9; ++b, ++pos) out[pos / 8] = static_cast<u8>(out[pos / 8] | ((r[static_cast<std::size_t>(reg)] >> b) & 1u) << (pos % 8));
  for (u8& b : out) b = static_cast<u8>(~b);
  return out;
}

// ---- the MECC form's four bytes ----

// The even word: CP0, CP2, CP4, LP0, LP2, ... LP16 from bit 0; the odd word: CP1, CP3, CP5,
// LP1, LP3, ... LP17 (12 bits each for 512 bytes). The bytes: NOT odd >> 8, NOT odd,
// NOT even >> 8, NOT even.
inline Bytes mecc_check(const u8* data) {
  const sim::test::LineColumnParities c = sim::test::line_column_parities(data, 512);
  u32 odd = 0, even = 0;
  for (u32 n = 0; n < 3; ++n) {
    even |= ((c.cp >> (2 * n)) & 1u) << n;
    odd |= ((c.cp >> (2 * n + 1)) & 1u) << n;
  }
  for (u32 k = 0; k < 9; ++k) {
    even |= ((c.lp >> (2 * k)) & 1u) << (3 + k);
    odd |= ((c.lp >> (2 * k + 1)) & 1u) << (3 + k);
  }
  return {static_cast<u8>(~(odd >> 8)), static_cast<u8>(~odd), static_cast<u8>(~(even >> 8)), static_cast<u8>(~even)};
}

// ---- the page ----

enum class Code { reed_solomon, mecc };

struct PageForm {
  u32 page_bytes;  // main and spare
  u32 main_bytes;
  u32 bus_width;   // 8 or 16
  u32 blocks;
  Code code = Code::reed_solomon;
  bool sector1_always = true;  // sector 1's check bytes also on devices of at most 2048 blocks
};

// The page byte of block b's pair.
inline u32 table_pos(u32 b) { return b < 2048 ? b / 4 : b / 4 + 16; }

inline void swap_pairs(Bytes& p) {
  for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
}

// The page as the device must hold it for a socket with these bad blocks.
inline Bytes table_page(const PageForm& f, const std::vector<u32>& bad, bool mirror) {
  Bytes p(f.page_bytes, 0xFF);
  std::copy(mirror ? kMirror : kMain, (mirror ? kMirror : kMain) + 4, p.begin() + 512);
  p[516] = 0x01;
  // The builder's self-check leaves its reference values at 519-527 until the check bytes
  // replace them: on a 16-bit device the swap moves the first of them to byte 518.
  if (f.code == Code::reed_solomon) {
    const Bytes ref = rs_check(p.data());
    std::copy(ref.begin(), ref.end(), p.begin() + 519);
  }
  for (u32 b : bad)
    if (b < f.blocks) p[table_pos(b)] = static_cast<u8>(p[table_pos(b)] & ~(3u << (2 * (b % 4))));
  if (f.bus_width == 16) swap_pairs(p);
  for (u32 sector : {0u, 1u}) {
    if (sector == 1 && !f.sector1_always && f.blocks / 4 <= 512) continue;
    const u8* s = p.data() + 528 * sector;
    const Bytes c = f.code == Code::reed_solomon ? rs_check(s) : mecc_check(s);
    std::copy(c.begin(), c.end(), p.begin() + 528 * sector + 519);
  }
  return p;
}

// What a device's page says: whether it is a table of the pattern, and its bad blocks.
struct Decoded {
  std::string error;  // "" when the page is a well-formed table
  std::vector<u32> bad;
};

inline std::string hex_at(const char* what, u32 at, u32 got, u32 want) {
  char t[120];
  std::snprintf(t, sizeof t, "%s: byte %u holds %02X, not %02X", what, at, got, want);
  return t;
}

// Reads the page as the target does: the pattern and version, the table's pairs (each 11 or
// 00), the check bytes against the test's own encoder, and FF everywhere the form keeps
// erased.
inline Decoded decode_page(const PageForm& f, std::span<const u8> device, bool mirror) {
  Decoded d;
  if (device.size() < f.page_bytes) {
    d.error = "short page";
    return d;
  }
  for (u32 sector : {0u, 1u}) {
    if (sector == 1 && !f.sector1_always && f.blocks / 4 <= 512) continue;
    const u8* s = device.data() + 528 * sector;
    const Bytes c = f.code == Code::reed_solomon ? rs_check(s) : mecc_check(s);
    for (u32 k = 0; k < 9; ++k) {
      const u32 want = k < c.size() ? c[k] : 0xFF;
      if (s[519 + k] != want) {
        d.error = hex_at("check bytes", 528 * sector + 519 + k, s[519 + k], want);
        return d;
      }
    }
  }
  Bytes p(device.begin(), device.begin() + f.page_bytes);
  if (f.bus_width == 16) swap_pairs(p);
  const u8* pattern = mirror ? kMirror : kMain;
  for (u32 k = 0; k < 4; ++k)
    if (p[512 + k] != pattern[k]) {
      d.error = hex_at("pattern", 512 + k, p[512 + k], pattern[k]);
      return d;
    }
  if (p[516] != 0x01 || p[517] != 0xFF) {
    d.error = hex_at("version", 516, p[516], 0x01);
    return d;
  }
  for (u32 b = 0; b < 4096; ++b) {
    const u32 pair = (p[table_pos(b)] >> (2 * (b % 4))) & 3u;
    if (b >= f.blocks && pair != 3) {
      d.error = "pair of block " + std::to_string(b) + " beyond the device is not 11";
      return d;
    }
    if (pair == 0) d.bad.push_back(b);
    if (pair == 1 || pair == 2) {
      d.error = "pair of block " + std::to_string(b) + " is neither 11 nor 00";
      return d;
    }
  }
  // Sector 1's spare bytes before its check bytes, and everything from sector 2 on.
  for (u32 at = 1040; at < 1046; ++at)
    if (p[at] != 0xFF) {
      d.error = hex_at("erased", at, p[at], 0xFF);
      return d;
    }
  for (u32 at = 1056; at < f.page_bytes; ++at)
    if (device[at] != 0xFF) {
      d.error = hex_at("erased", at, device[at], 0xFF);
      return d;
    }
  return d;
}

// ---- the i.MX31 controller's Hamming values ----

// The 24-bit value of 512 bytes: LP2..LP17 in bits 0-15, CP0..CP5 in 16-21, LP0, LP1 in 22
// and 23, complemented.
inline u32 imx31_data_value(const u8* d) {
  const sim::test::LineColumnParities b = sim::test::line_column_parities(d, 512);
  const u32 v = (b.lp >> 2 & 0xFFFFu) | (b.cp & 0x3Fu) << 16 | (b.lp & 3u) << 22;
  return ~v & 0xFFFFFFu;
}

// The 10-bit value of 3 bytes: LP2, LP3, CP0..CP5, LP0, LP1 from bit 0, complemented.
inline u32 imx31_spare_value(const u8* d) {
  const sim::test::LineColumnParities b = sim::test::line_column_parities(d, 3);
  const u32 v = (b.lp >> 2 & 3u) | (b.cp & 0x3Fu) << 2 | (b.lp & 3u) << 8;
  return ~v & 0x3FFu;
}

// The i.MX31 form over a template page: the table from byte 0 (block b in byte b / 4, no
// gap), "Bbt0" 01 FF at P, the whole page swapped in pairs on a 16-bit device, then the
// data value of bytes 0-511 at P + 6 .. P + 8 and the spare value of bytes P .. P + 2 at
// P + 9 .. P + 10, least significant byte first.
inline Bytes imx31_page(Bytes page, u32 p, u32 bus_width, const std::vector<u32>& bad) {
  std::fill(page.begin(), page.begin() + p, u8{0xFF});
  std::copy(kMain, kMain + 4, page.begin() + p);
  page[p + 4] = 0x01;
  page[p + 5] = 0xFF;
  for (u32 b : bad) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  if (bus_width == 16)
    for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  const u32 dv = imx31_data_value(page.data());
  const u32 sv = imx31_spare_value(page.data() + p);
  for (u32 k = 0; k < 3; ++k) page[p + 6 + k] = static_cast<u8>(dv >> (8 * k));
  for (u32 k = 0; k < 2; ++k) page[p + 9 + k] = static_cast<u8>(sv >> (8 * k));
  return page;
}

// Reads an i.MX31-form page as the target does: both values against the test's encoder,
// the pattern at P, the pairs of the device's blocks (11 or 00), FF up to P beyond them.
inline Decoded decode_imx31(std::span<const u8> device, u32 p, u32 bus_width, u32 blocks) {
  Decoded d;
  const u32 dv = imx31_data_value(device.data());
  const u32 sv = imx31_spare_value(device.data() + p);
  for (u32 k = 0; k < 5; ++k) {
    const u32 want = k < 3 ? (dv >> (8 * k)) & 0xFF : (sv >> (8 * (k - 3))) & 0xFF;
    if (device[p + 6 + k] != want) {
      d.error = hex_at("Hamming value", p + 6 + k, device[p + 6 + k], want);
      return d;
    }
  }
  Bytes page(device.begin(), device.end());
  if (bus_width == 16)
    for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  static constexpr u8 kForm[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
  for (u32 k = 0; k < 6; ++k)
    if (page[p + k] != kForm[k]) {
      d.error = hex_at("pattern", p + k, page[p + k], kForm[k]);
      return d;
    }
  for (u32 b = 0; b < 4 * p; ++b) {
    const u32 pair = (page[b / 4] >> (2 * (b % 4))) & 3u;
    if (pair == 0 && b < blocks) d.bad.push_back(b);
    if ((pair == 1 || pair == 2) || (b >= blocks && pair != 3)) {
      d.error = "pair of block " + std::to_string(b) + " reads " + std::to_string(pair);
      return d;
    }
  }
  return d;
}

}  // namespace imxtest
