// Readers and writers of the i.MX boot structures, written from their definitions for the
// tests (sharing nothing with the schemes' code): the DPS boot record, the i.MX31 NFC Hamming
// values of a 528-byte sector, the 16-bit-word Hamming value, and the skip placements that
// the boot-area schemes use (the k-th good block, the t-th highest good block).
//
// DPS record: 32-bit little-endian fields; record offset o up to 512 at page offset o, a
// larger one `shift` bytes further (16 for 528-byte sectors, 26 for 538-byte sectors);
// signature B1 B1 0D 40 at 0, the first block after the image area at 52, the listed count
// at 68, entry j at 96 + 48 j: its tag at + 4 (255 free) and its block at + 8.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "nandtypes.h"

namespace dpstest {

inline constexpr u32 kSignature = 0x400DB1B1u;
inline constexpr u32 kFree = 255;

inline u32 at(u32 record_offset, u32 shift) { return record_offset > 512 ? record_offset + shift : record_offset; }
inline u32 tag_at(u32 j) { return 96 + 48 * j + 4; }
inline u32 block_at(u32 j) { return 96 + 48 * j + 8; }

inline u32 le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }
inline void put32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
inline u32 field(const u8* page, u32 record_offset, u32 shift) { return le32(page + at(record_offset, shift)); }
inline void set_field(u8* page, u32 record_offset, u32 shift, u32 v) { put32(page + at(record_offset, shift), v); }

struct Entry {
  u32 tag;
  u32 block;
};

// Writes a record: the signature and the entries (the other bytes stay as they are).
inline void plant(u8* page, u32 shift, const std::vector<Entry>& entries) {
  put32(page, kSignature);
  for (u32 j = 0; j < entries.size() && j < 16; ++j) {
    set_field(page, tag_at(j), shift, entries[j].tag);
    set_field(page, block_at(j), shift, entries[j].block);
  }
}

inline std::vector<Entry> entries_of(const u8* page, u32 shift) {
  std::vector<Entry> e;
  for (u32 j = 0; j < 16; ++j) e.push_back({field(page, tag_at(j), shift), field(page, block_at(j), shift)});
  return e;
}

// The line-column parities of n bytes: LP(2k), LP(2k + 1) over the bytes whose index has bit
// k clear and set; CP0..CP5 over bits {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0..3},
// {4..7}.
struct Parities {
  u32 lp = 0;  // bit i = LPi
  u32 cp = 0;  // bit i = CPi
};
inline Parities parities(const u8* data, u32 n, u32 index_bits) {
  Parities p;
  u8 columns = 0;
  for (u32 i = 0; i < n; ++i) {
    columns ^= data[i];
    if ((std::popcount(data[i]) & 1) == 0) continue;
    for (u32 k = 0; k < index_bits; ++k) p.lp ^= 1u << (2 * k + ((i >> k) & 1));
  }
  const u8 sets[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
  for (u32 c = 0; c < 6; ++c) p.cp |= static_cast<u32>(std::popcount(static_cast<u8>(columns & sets[c])) & 1) << c;
  return p;
}

// The i.MX31 NFC 24-bit data value: bits 0-15 LP2..LP17, 16-21 CP0..CP5, 22 LP0, 23 LP1, all
// complemented.
inline u32 imx31_data(const u8* d) {
  const Parities p = parities(d, 512, 9);
  const u32 v = (p.lp >> 2 & 0xFFFF) | p.cp << 16 | (p.lp & 1) << 22 | (p.lp >> 1 & 1) << 23;
  return ~v & 0xFFFFFF;
}
// The 10-bit spare value of three bytes: bits 0-1 LP2 LP3, 2-7 CP0..CP5, 8 LP0, 9 LP1.
inline u32 imx31_spare(const u8* d) {
  const Parities p = parities(d, 3, 2);
  const u32 v = (p.lp >> 2 & 3) | p.cp << 2 | (p.lp & 1) << 8 | (p.lp >> 1 & 1) << 9;
  return ~v & 0x3FF;
}

// The 16-bit-word value: 256 little-endian words; bits 0-15 LP0..LP15 over the word index,
// 16-23 CP0..CP7 over the bit positions 0-15, all complemented.
inline u32 word_hamming(const u8* d) {
  u32 lp = 0, cp = 0;
  u16 columns = 0;
  for (u32 i = 0; i < 256; ++i) {
    const u16 w = static_cast<u16>(d[2 * i] | d[2 * i + 1] << 8);
    columns ^= w;
    if ((std::popcount(w) & 1) == 0) continue;
    for (u32 k = 0; k < 8; ++k) lp ^= 1u << (2 * k + ((i >> k) & 1));
  }
  for (u32 k = 0; k < 4; ++k) {
    u16 clear = 0, set = 0;
    for (u32 b = 0; b < 16; ++b) ((b >> k) & 1 ? set : clear) |= static_cast<u16>(1u << b);
    cp |= static_cast<u32>(std::popcount(static_cast<u16>(columns & clear)) & 1) << (2 * k);
    cp |= static_cast<u32>(std::popcount(static_cast<u16>(columns & set)) & 1) << (2 * k + 1);
  }
  return ~(lp | cp << 16) & 0xFFFFFF;
}

inline u32 sector_value(const u8* sector) { return sector[518] | sector[519] << 8 | sector[520] << 16; }

// The k-th good block from block 0 (k from 0), or 0xFFFFFFFF beyond the device.
inline u32 kth_good(const std::vector<u32>& bad, u32 k, u32 blocks) {
  u32 b = 0;
  for (u32 good = 0; b < blocks; ++b) {
    if (std::binary_search(bad.begin(), bad.end(), b)) continue;
    if (good++ == k) return b;
  }
  return 0xFFFFFFFFu;
}
// The t-th highest good block (t from 1).
inline u32 top_good(const std::vector<u32>& bad, u32 t, u32 blocks) {
  for (u32 b = blocks; b-- > 0;) {
    if (std::binary_search(bad.begin(), bad.end(), b)) continue;
    if (--t == 0) return b;
  }
  return 0xFFFFFFFFu;
}

inline std::string hex(u32 v) {
  char t[16];
  std::snprintf(t, sizeof t, "0x%X", v);
  return t;
}

}  // namespace dpstest

namespace bbt51test {

// The i.MX51 2K-page table page, from its definition: bytes 0-511 two bits per block (block b
// in byte b / 4 from bit 2 (b % 4); 11 good, 00 bad), 512-519 the pattern ("1tbB" mirror,
// "Bbt0" main), version 01 and FF FF FF, 520-527 the BCH bytes, FF from 528 on.
inline constexpr u8 kMirror[8] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF};
inline constexpr u8 kMain[8] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF};
inline constexpr const char* kGenerator = "11010101011000011101010111000010000011000100101000101";

// The BCH bytes by a bit-serial division: the 520 bytes in pairs, second byte first, each
// from bit 7, every bit complemented, divided by g(x) after x^52; Y = (NOT R) x 4096 + 0xFFF,
// big-endian bytes y0..y7 stored y1 y0 y3 y2 y5 y4 y7 y6.
inline std::vector<u8> bch_bytes(const u8* message) {
  u64 g = 0;
  for (u32 i = 0; i < 53; ++i) g |= static_cast<u64>(kGenerator[i] - '0') << i;
  u64 r = 0;
  const auto step = [&](u32 bit) {
    const u32 top = static_cast<u32>(r >> 51) & 1;
    r = (r << 1) & ((u64{1} << 52) - 1);
    if ((top ^ bit) != 0) r ^= g & ((u64{1} << 52) - 1);
  };
  for (u32 i = 0; i < 520; i += 2)
    for (u32 k : {i + 1, i})
      for (int b = 7; b >= 0; --b) step(((message[k] >> b) & 1) ^ 1);
  const u64 y = (~r & ((u64{1} << 52) - 1)) << 12 | 0xFFF;
  std::vector<u8> out(8);
  for (u32 i = 0; i < 8; ++i) out[i ^ 1] = static_cast<u8>(y >> (56 - 8 * i));
  return out;
}

// The bytes of each pair exchanged: a generated page on a 16-bit device whose host stores
// image words most significant byte first.
inline void swap_pairs(std::vector<u8>& page) {
  for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
}

// The page of a socket with these bad blocks (as the structure is laid out: swap_pairs turns
// it into a 16-bit device's buffer order).
inline std::vector<u8> table_page(const std::vector<u32>& bad, bool mirror, u32 page_bytes = 2112) {
  std::vector<u8> page(page_bytes, 0xFF);
  for (u32 b : bad) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  std::copy(mirror ? kMirror : kMain, (mirror ? kMirror : kMain) + 8, page.begin() + 512);
  const std::vector<u8> ecc = bch_bytes(page.data());
  std::copy(ecc.begin(), ecc.end(), page.begin() + 520);
  return page;
}

// "" when the page is the table of exactly these bad blocks with its pattern and BCH bytes.
inline std::string decode(const u8* page, u32 page_bytes, const std::vector<u32>& bad, bool mirror) {
  if (!std::equal(page + 512, page + 520, mirror ? kMirror : kMain)) return "pattern";
  std::vector<u32> found;
  for (u32 b = 0; b < 2048; ++b) {
    const u32 pair = (page[b / 4] >> (2 * (b % 4))) & 3;
    if (pair == 0) found.push_back(b);
    else if (pair != 3) return "pair of block " + std::to_string(b) + " neither good nor bad";
  }
  if (found != bad) return "the table lists other blocks";
  const std::vector<u8> ecc = bch_bytes(page);
  if (!std::equal(ecc.begin(), ecc.end(), page + 520)) return "BCH bytes";
  for (u32 i = 528; i < page_bytes; ++i)
    if (page[i] != 0xFF) return "byte " + std::to_string(i) + " not erased";
  return "";
}

}  // namespace bbt51test

namespace bch8test {

// The i.MX51 eight-error BCH bytes of a 538-byte sector, by a bit-serial division: bytes
// 0-523 in swapped pairs (1, 0, 3, 2, ...), each complemented, from bit 7; r(x) = m(x) x^104
// mod g(x) (g as its coefficient text, x^0 first); P_j = x^(103 - 8 j) .. x^(96 - 8 j)
// complemented; stored P1 P0 P3 P2 ... P11 P10 FF P12.
inline constexpr const char* kGenerator =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";

inline std::vector<u8> bch_bytes(const u8* sector) {
  std::vector<u8> r(104, 0);  // r[i]: coefficient of x^i
  const auto step = [&](u32 bit) {
    const u32 fb = r[103] ^ bit;
    for (u32 i = 103; i > 0; --i) r[i] = static_cast<u8>(r[i - 1] ^ (fb & static_cast<u32>(kGenerator[i] - '0')));
    r[0] = static_cast<u8>(fb & static_cast<u32>(kGenerator[0] - '0'));
  };
  for (u32 i = 0; i < 524; i += 2)
    for (u32 k : {i + 1, i})
      for (int b = 7; b >= 0; --b) step(((sector[k] >> b) & 1) ^ 1);
  u8 p[13];
  for (u32 j = 0; j < 13; ++j) {
    u32 v = 0;
    for (u32 k = 0; k < 8; ++k) v = v << 1 | r[103 - 8 * j - k];
    p[j] = static_cast<u8>(~v);
  }
  std::vector<u8> out;
  for (u32 j = 0; j < 12; j += 2) {
    out.push_back(p[j + 1]);
    out.push_back(p[j]);
  }
  out.push_back(0xFF);
  out.push_back(p[12]);
  return out;
}

}  // namespace bch8test
