// The MTK image schemes' page formats, written here from their definitions for the
// readers of the tests: the line-column parity words, the three code packings, the spare
// checksum and the two spare layouts on 8-bit pages of 512 + 16 and 2048 + 64 bytes.
// Positions are bytes of the page (main area from 0, spare area from the main size on).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "nandtypes.h"

namespace mtkpages {

using Bytes = std::vector<u8>;

inline u32 le32(const u8* p) { return static_cast<u32>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<u32>(p[3]) << 24; }
inline u32 le16(const u8* p) { return static_cast<u32>(p[0] | p[1] << 8); }
inline void put_le32(u8* p, u32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}
inline void put_le16(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}

// The even word (CP0 CP2 CP4 LP0 LP2 ... from bit 0) and the odd word (CP1 CP3 CP5 LP1 LP3
// ...) of n bytes (a power of two), and the parity of all their bits.
struct Parities {
  u32 even = 0;
  u32 odd = 0;
  u32 all = 0;
};

inline Parities parities(const u8* d, u32 n) {
  u32 x = 0;
  for (u32 i = 0; i < n; ++i) x ^= d[i];
  const auto par = [](u32 v) { return static_cast<u32>(__builtin_parity(v)); };
  Parities p;
  p.even = par(x & 0x55) | par(x & 0x33) << 1 | par(x & 0x0F) << 2;
  p.odd = par(x & 0xAA) | par(x & 0xCC) << 1 | par(x & 0xF0) << 2;
  p.all = par(x);
  for (u32 k = 0; (1u << k) < n; ++k) {
    u32 clear = 0, set = 0;
    for (u32 i = 0; i < n; ++i) ((i >> k) & 1u ? set : clear) ^= d[i];
    p.even |= par(clear) << (3 + k);
    p.odd |= par(set) << (3 + k);
  }
  return p;
}

// 512 bytes -> even word, odd word, each 16 bits little-endian.
inline void ecc512(const u8* d, u8* out) {
  const Parities p = parities(d, 512);
  put_le16(out, p.even);
  put_le16(out + 2, p.odd);
}
// 256 bytes -> NOT (even << 12 | odd) AND 7FF7FF, big-endian.
inline void ecc256(const u8* d, u8* out) {
  const Parities p = parities(d, 256);
  const u32 v = ~(p.even << 12 | p.odd) & 0x7FF7FFu;
  out[0] = static_cast<u8>(v >> 16);
  out[1] = static_cast<u8>(v >> 8);
  out[2] = static_cast<u8>(v);
}
// 8 bytes -> NOT (CP0 CP2 CP4 LP0 LP2 LP4 P), NOT (CP1 CP3 CP5 LP1 LP3 LP5) with bit 6 set.
inline void ecc8(const u8* d, u8* out) {
  const Parities p = parities(d, 8);
  out[0] = static_cast<u8>(~(p.even | p.all << 6) & 0x7F);
  out[1] = static_cast<u8>((~p.odd & 0x3F) | 0x40);
}

// The 16-bit sum of the spare area's little-endian words but the last, into the last.
inline void checksum(u8* spare, u32 spare_bytes) {
  u32 sum = 0;
  for (u32 i = 0; i + 2 < spare_bytes; i += 2) sum += le16(spare + i);
  put_le16(spare + spare_bytes - 2, sum & 0xFFFF);
}

// Spare layout version 1 over the page (main then spare bytes).
inline void spare_v1(u8* page, u32 main_bytes, u32 spare_bytes, bool marker, u32 value) {
  u8* spare = page + main_bytes;
  const bool large = main_bytes == 2048;
  if (!marker) {
    for (u32 i = 0; i < (large ? 4u : 1u); ++i) ecc512(page + 512 * i, spare + (large ? 44 + 4 * i : 8));
    checksum(spare, spare_bytes);
    return;
  }
  if (large) {
    ecc512(page, spare + 8);
    ecc512(page + 512, spare + 24);
    put_le32(spare + 4, value);
  } else {
    ecc512(page, spare);
    put_le32(spare + 12, value);
  }
}

// Spare layout version 2: per sector i the codes of its halves at 16i + 8 and 16i + 11; a
// marker page covers sectors 0 and 1 (sector 0 of a small page) and codes each sector's
// first eight spare bytes at 16i + 14.
inline void spare_v2(u8* page, u32 main_bytes, bool marker) {
  u8* spare = page + main_bytes;
  const u32 sectors = main_bytes == 2048 ? (marker ? 2u : 4u) : 1u;
  for (u32 i = 0; i < sectors; ++i) {
    ecc256(page + 512 * i, spare + 16 * i + 8);
    ecc256(page + 512 * i + 256, spare + 16 * i + 11);
    if (marker) ecc8(spare + 16 * i, spare + 16 * i + 14);
  }
}

}  // namespace mtkpages
