// Readers and writers of the pages that the partition schemes with table pages leave on the
// devices, written from the pages' definitions and sharing nothing with the schemes.
//
// Eight-error BCH over GF(2^13): the generator without its leading term, x^103 first, is
// 15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23; the check of a message (bytes most significant bit
// first, the first bit the highest coefficient) is r(x) = m(x) x^104 mod g(x), 13 bytes with
// x^103 in bit 7 of byte 0. Computed a byte at a time from a table of 256 remainders, the
// table itself built a bit at a time.
//
// Pair-skip tables (183): block pairs (2n, 2n + 1) used only when both are good; the front
// area [0, e), the table partition [e, D - free) and the free area mapped pair by pair; the
// 4-byte fields (value bits 0-7, 8-15, 00, 00) and every changed sector's 13-byte check over
// its 512 bytes in swapped pairs and 3 spare bytes backwards, each byte from bit 0, stored
// with x^0 in bit 0 of the first check byte.
//
// List and status pages (237), 2048 + 64 bytes: the list page BA DD B1 0C, the count and
// the listed blocks as 16-bit values high byte first, the CRC-16 (0x8005, initial 0x4F4E,
// most significant bit first) low byte first; the status page "STAT", the count, 00 01 00
// 01, zeros at 10-15 and 1266-1269, the CRC of bytes 0-2019 at 2020; on both the check of
// main sector k at spare bytes 4 + 14k; every other byte FF.
//
// MBBS BCH-4 table pages (249), 2048 + 64 bytes: logically block b's pair in byte b / 4
// from bit 0 (11 good, 00 bad), the MBBS BCH-4 check of main sector k at spare bytes 8k to
// 8k + 7 (x^52 mod 0x1381A10BDA2D8F, x^51 in bit 7 of the first byte), the signature at
// spare bytes 56-59 and the version at 60; stored as four records of a sector and its check
// bytes, then spare bytes 32-63.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "nandtypes.h"

namespace tablepages {

constexpr u32 kNone = 0xFFFFFFFFu;
using Check13 = std::array<u8, 13>;

// ---- the eight-error BCH code, most significant bit first ----

inline const std::array<Check13, 256>& bch8_table() {
  static const std::array<Check13, 256> table = [] {
    constexpr Check13 g = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
    std::array<Check13, 256> t{};
    for (u32 v = 0; v < 256; ++v) {
      Check13 r{};
      for (int bit = 7; bit >= 0; --bit) {
        const bool feedback = (((v >> bit) & 1u) != 0) != ((r[0] & 0x80) != 0);
        for (u32 i = 0; i < 13; ++i) r[i] = static_cast<u8>(r[i] << 1 | (i + 1 < 13 ? r[i + 1] >> 7 : 0));
        if (feedback)
          for (u32 i = 0; i < 13; ++i) r[i] ^= g[i];
      }
      t[v] = r;
    }
    return t;
  }();
  return table;
}

inline Check13 bch8_msb(const u8* data, std::size_t n) {
  const auto& t = bch8_table();
  Check13 r{};
  for (std::size_t k = 0; k < n; ++k) {
    const u8 f = r[0];
    for (u32 i = 0; i + 1 < 13; ++i) r[i] = r[i + 1];
    r[12] = 0;
    const Check13& e = t[static_cast<u8>(f ^ data[k])];
    for (u32 i = 0; i < 13; ++i) r[i] ^= e[i];
  }
  return r;
}

inline u8 reverse_bits(u8 v) {
  u8 out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<u8>(out | (((v >> i) & 1u) << (7 - i)));
  return out;
}

// ---- 183: pair-skip tables ----

struct SpwtLayout {
  u32 e = 64;      // table partition start
  u32 len = 3776;  // table partition length
  u32 data = 112;  // first image block of the data map
  u32 free = 208;  // free area at the top
};

struct SpwtMap {
  std::vector<u32> map;  // image block -> device block, kNone where not mapped
  u32 free_pairs = 0;
  bool short_of_blocks = false;  // the table partition's last image block has no block
  u32 bad_pair_blocks = 0;
  u32 good_blocks = 0;
};

// The map of one socket's (ascending) list.
inline SpwtMap spwt_map(const std::vector<u32>& list, u32 blocks, const SpwtLayout& l) {
  SpwtMap out;
  out.map.assign(blocks, kNone);
  const auto bad_pair = [&](u64 d) {
    return std::binary_search(list.begin(), list.end(), static_cast<u32>(d)) ||
           std::binary_search(list.begin(), list.end(), static_cast<u32>(d + 1));
  };
  const auto enter = [&](u64 k, u64 d) {
    out.map[k] = d < blocks ? static_cast<u32>(d) : kNone;
    if (k + 1 < blocks) out.map[k + 1] = d + 1 < blocks ? static_cast<u32>(d + 1) : kNone;
  };
  u64 d = 0;
  for (u64 k = 0; k < l.e; k += 2, d += 2) {
    while (d < blocks && bad_pair(d)) d += 2;
    enter(k, d);
  }
  const u64 top = blocks - l.free;
  d = l.e;
  u64 k = l.e;
  for (; k < top; k += 2, d += 2) {
    while (d < blocks && bad_pair(d)) d += 2;
    enter(k, d);
  }
  out.short_of_blocks = l.len != 0 && out.map[l.e + l.len - 1] == kNone;
  if (!out.short_of_blocks) {
    for (k = top; k < blocks; k += 2, d += 2) {
      while (d < blocks && bad_pair(d)) d += 2;
      enter(k, d);
      if (d >= blocks) break;
      ++out.free_pairs;
    }
  }
  std::vector<u32> pairs;
  for (u32 b : list)
    if (b >= l.e) pairs.push_back(b / 2);
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  out.bad_pair_blocks = 2 * static_cast<u32>(pairs.size());
  out.good_blocks = blocks - l.e - out.bad_pair_blocks;
  return out;
}

inline s64 spwt_free_list_pair(u32 pages_per_block) { return 235 - 3 * static_cast<s64>(pages_per_block / 2); }

// Whether page `page` of block b carries the socket's fields.
inline bool spwt_generated(const SpwtLayout& l, u32 pages_per_block, u32 b, u32 page) {
  if (b < l.e || b >= l.e + 8) return false;
  return b < l.e + 6 || static_cast<s64>(page / 2) <= spwt_free_list_pair(pages_per_block);
}

// The 183 check of sector k of a page in structure order (main bytes, then spare bytes).
inline Check13 spwt_check(const u8* page, u32 main_bytes, u32 k) {
  u8 message[515];
  const u8* sector = page + 512 * k;
  const u8* chunk = page + main_bytes + 16 * k;
  for (u32 i = 0; i < 512; ++i) message[i] = reverse_bits(sector[i ^ 1u]);
  for (u32 i = 0; i < 3; ++i) message[512 + i] = reverse_bits(chunk[2 - i]);
  const Check13 msb = bch8_msb(message, sizeof message);
  Check13 out{};
  // x^(8j + t) in bit t of byte j: the most-significant-first bytes in reverse order.
  for (u32 j = 0; j < 13; ++j) out[j] = msb[12 - j];
  return out;
}

// Sectors whose checks the page carries fresh.
inline std::vector<u32> spwt_sectors(const SpwtLayout& l, u32 main_bytes, u32 pages_per_block, u32 b, u32 page) {
  if (page % 2 != 0) return {0};
  const bool free_list = b >= l.e + 6 && static_cast<s64>(page / 2) == spwt_free_list_pair(pages_per_block);
  if (!free_list) return {0, 2, 3, 6};
  std::vector<u32> all;
  for (u32 k = 0; k < main_bytes / 512; ++k) all.push_back(k);
  return all;
}

// The fields of page `page` of table block b as (offset, value) in structure order.
inline std::vector<std::pair<u32, u32>> spwt_fields(const SpwtLayout& l, const SpwtMap& m, u32 pages_per_block, u32 b,
                                                    u32 page) {
  const auto entry = [&](u64 x) { return x < m.map.size() ? m.map[x] : kNone; };
  const u64 q = (b - l.e) / 2;
  const u64 first = l.data + 16 * ((q * pages_per_block) / 2 + page / 2);
  std::vector<std::pair<u32, u32>> f;
  if (page % 2 != 0) {
    for (u32 n = 0; n < 8; ++n) f.push_back({16 + 4 * n, entry(first + 2 * n)});
    return f;
  }
  for (u32 n = 0; n < 24; ++n) f.push_back({12 + 4 * n, entry(64 + 2 * n)});
  for (u32 n = 0; n < 8; ++n) f.push_back({1208 + 4 * n, entry(first + 2 * n)});
  f.push_back({1804, entry(b & ~1u)});
  f.push_back({3284, m.good_blocks});
  f.push_back({3288, m.bad_pair_blocks});
  if (b >= l.e + 6 && static_cast<s64>(page / 2) == spwt_free_list_pair(pages_per_block)) {
    f.push_back({2256, m.free_pairs});
    const u32 from = static_cast<u32>(m.map.size()) - l.free;
    for (u32 j = 0; j < m.free_pairs; ++j) f.push_back({2260 + 4 * j, entry(from + 2ull * j)});
  }
  return f;
}

// The page as the device must hold it: the image page (main and spare bytes) with the
// fields and fresh checks; swap: the structure lies on the page with its byte pairs
// exchanged.
inline std::vector<u8> spwt_page(std::vector<u8> page, u32 main_bytes, const SpwtLayout& l, const SpwtMap& m,
                                 u32 pages_per_block, u32 b, u32 p, bool swap) {
  const auto exchange = [&] {
    if (swap)
      for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  };
  exchange();
  for (const auto& [at, v] : spwt_fields(l, m, pages_per_block, b, p)) {
    page[at] = static_cast<u8>(v);
    page[at + 1] = static_cast<u8>(v >> 8);
    page[at + 2] = 0;
    page[at + 3] = 0;
  }
  for (u32 k : spwt_sectors(l, main_bytes, pages_per_block, b, p)) {
    const Check13 c = spwt_check(page.data(), main_bytes, k);
    std::copy(c.begin(), c.end(), page.begin() + main_bytes + 16 * k + 3);
  }
  exchange();
  return page;
}

// Reads a table page from the device: "" when its fields and checks are what the map says.
inline std::string spwt_read(std::vector<u8> page, u32 main_bytes, const SpwtLayout& l, const SpwtMap& m,
                             u32 pages_per_block, u32 b, u32 p, bool swap) {
  if (swap)
    for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  for (const auto& [at, v] : spwt_fields(l, m, pages_per_block, b, p)) {
    const u32 got = page[at] | page[at + 1] << 8;
    if (got != (v & 0xFFFFu) || page[at + 2] != 0 || page[at + 3] != 0)
      return "field at " + std::to_string(at) + " reads " + std::to_string(got) + ", not " + std::to_string(v & 0xFFFFu);
  }
  for (u32 k : spwt_sectors(l, main_bytes, pages_per_block, b, p)) {
    const Check13 c = spwt_check(page.data(), main_bytes, k);
    if (!std::equal(c.begin(), c.end(), page.begin() + main_bytes + 16 * k + 3))
      return "check of sector " + std::to_string(k) + " differs";
  }
  return "";
}

// ---- 237: list and status pages ----

inline u16 zqmr_crc16(const u8* data, std::size_t n) {
  u16 crc = 0x4F4E;
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 7; b >= 0; --b) {
      const bool feedback = ((crc >> 15) & 1u) != ((data[i] >> b) & 1u);
      crc = static_cast<u16>(crc << 1);
      if (feedback) crc ^= 0x8005;
    }
  }
  return crc;
}

inline void zqmr_checks(std::vector<u8>& page) {
  for (u32 k = 0; k < 4; ++k) {
    const Check13 c = bch8_msb(page.data() + 512 * k, 512);
    std::copy(c.begin(), c.end(), page.begin() + 2048 + 4 + 14 * k);
  }
}

// The list page (status = false) or the status page of a list, in structure order.
inline std::vector<u8> zqmr_page(const std::vector<u32>& list, bool status) {
  std::vector<u8> page(2048 + 64, 0xFF);
  const u32 n = static_cast<u32>(list.size());
  if (status) {
    const u8 head[16] = {'S', 'T', 'A', 'T', static_cast<u8>(n >> 8), static_cast<u8>(n), 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::copy(head, head + 16, page.begin());
    std::fill(page.begin() + 1266, page.begin() + 1270, u8{0});
    const u16 crc = zqmr_crc16(page.data(), 2020);
    page[2020] = static_cast<u8>(crc);
    page[2021] = static_cast<u8>(crc >> 8);
  } else {
    const u8 head[6] = {0xBA, 0xDD, 0xB1, 0x0C, static_cast<u8>(n >> 8), static_cast<u8>(n)};
    std::copy(head, head + 6, page.begin());
    for (u32 j = 0; j < n; ++j) {
      page[6 + 2 * j] = static_cast<u8>(list[j] >> 8);
      page[7 + 2 * j] = static_cast<u8>(list[j]);
    }
    const u16 crc = zqmr_crc16(page.data(), 6 + 2 * n);
    page[6 + 2 * n] = static_cast<u8>(crc);
    page[7 + 2 * n] = static_cast<u8>(crc >> 8);
  }
  zqmr_checks(page);
  return page;
}

inline void swap_pairs(std::vector<u8>& page) {
  for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
}

// Reads a list or status page from the device (swap: its byte pairs exchanged): "" when it
// holds the list with valid CRC and checks.
inline std::string zqmr_read(std::vector<u8> page, const std::vector<u32>& list, bool status, bool swap) {
  if (swap) swap_pairs(page);
  if (page.size() != 2048 + 64) return "page of " + std::to_string(page.size()) + " bytes";
  for (u32 k = 0; k < 4; ++k) {
    const Check13 c = bch8_msb(page.data() + 512 * k, 512);
    if (!std::equal(c.begin(), c.end(), page.begin() + 2048 + 4 + 14 * k)) return "check of sector " + std::to_string(k) + " differs";
  }
  const u32 n = static_cast<u32>(page[4]) << 8 | page[5];
  if (n != list.size()) return "count " + std::to_string(n) + ", not " + std::to_string(list.size());
  const u32 crc_at = status ? 2020 : 6 + 2 * n;
  if (crc_at + 2 > 2048) return "count beyond the page";
  const u16 crc = zqmr_crc16(page.data(), crc_at);
  if (page[crc_at] != static_cast<u8>(crc) || page[crc_at + 1] != static_cast<u8>(crc >> 8)) return "CRC differs";
  if (!status) {
    for (u32 j = 0; j < n; ++j) {
      const u32 b = static_cast<u32>(page[6 + 2 * j]) << 8 | page[7 + 2 * j];
      if (b != (list[j] & 0xFFFFu)) return "entry " + std::to_string(j) + " reads " + std::to_string(b);
    }
  }
  return page == zqmr_page(list, status) ? "" : "bytes outside the fields differ";
}

// ---- 249: MBBS BCH-4 table pages ----

inline std::array<u8, 8> mbbs_check(const u8* sector) {
  constexpr u64 g = 0x1381A10BDA2D8Full;
  constexpr u64 mask = (1ull << 52) - 1;
  u64 r = 0;
  for (u32 i = 0; i < 512; ++i) {
    for (int b = 7; b >= 0; --b) {
      const u64 feedback = ((sector[i] >> b) & 1u) ^ ((r >> 51) & 1u);
      r = (r << 1) & mask;
      if (feedback != 0) r ^= g & mask;
    }
  }
  std::array<u8, 8> out{};
  const u64 packed = r << 12;
  for (u32 j = 0; j < 8; ++j) out[j] = static_cast<u8>(packed >> (56 - 8 * j));
  return out;
}

// The logical page of a list on a device of `blocks` blocks.
inline std::vector<u8> mbbs_logical(const std::vector<u32>& list, u32 blocks, bool mirror, u8 version) {
  std::vector<u8> page(2048 + 64, 0xFF);
  for (u32 b : list)
    if (b < blocks) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  for (u32 k = 0; k < 4; ++k) {
    const auto c = mbbs_check(page.data() + 512 * k);
    std::copy(c.begin(), c.end(), page.begin() + 2048 + 8 * k);
  }
  const char* signature = mirror ? "1tbB" : "Bbt0";
  std::copy(signature, signature + 4, page.begin() + 2048 + 56);
  page[2048 + 60] = version;
  return page;
}

inline std::vector<u8> mbbs_physical(const std::vector<u8>& log) {
  std::vector<u8> phy(log.size(), 0xFF);
  for (u32 k = 0; k < 4; ++k) {
    std::copy(log.begin() + 512 * k, log.begin() + 512 * (k + 1), phy.begin() + 520 * k);
    std::copy(log.begin() + 2048 + 8 * k, log.begin() + 2048 + 8 * (k + 1), phy.begin() + 520 * k + 512);
  }
  std::copy(log.begin() + 2048 + 32, log.end(), phy.begin() + 2080);
  return phy;
}

inline std::vector<u8> mbbs_to_logical(const std::vector<u8>& phy) {
  std::vector<u8> log(phy.size(), 0xFF);
  for (u32 k = 0; k < 4; ++k) {
    std::copy(phy.begin() + 520 * k, phy.begin() + 520 * k + 512, log.begin() + 512 * k);
    std::copy(phy.begin() + 520 * k + 512, phy.begin() + 520 * (k + 1), log.begin() + 2048 + 8 * k);
  }
  std::copy(phy.begin() + 2080, phy.end(), log.begin() + 2048 + 32);
  return log;
}

// Reads a table copy as the device holds it (swap: byte pairs exchanged): "" when it holds
// the signature, the version, the checks and exactly the list, its pairs 11 or 00.
inline std::string mbbs_read(std::vector<u8> phy, const std::vector<u32>& list, u32 blocks, bool mirror, u8 version, bool swap) {
  if (swap) swap_pairs(phy);
  const std::vector<u8> log = mbbs_to_logical(phy);
  const char* signature = mirror ? "1tbB" : "Bbt0";
  if (!std::equal(signature, signature + 4, log.begin() + 2048 + 56)) return "no signature";
  if (log[2048 + 60] != version) return "version " + std::to_string(log[2048 + 60]);
  for (u32 k = 0; k < 4; ++k) {
    const auto c = mbbs_check(log.data() + 512 * k);
    if (!std::equal(c.begin(), c.end(), log.begin() + 2048 + 8 * k)) return "check of sector " + std::to_string(k) + " differs";
  }
  std::vector<u32> bad;
  for (u32 b = 0; b < blocks; ++b) {
    const u32 pair = (log[b / 4] >> (2 * (b % 4))) & 3u;
    if (pair == 1 || pair == 2) return "pair of block " + std::to_string(b) + " is neither 11 nor 00";
    if (pair == 0) bad.push_back(b);
  }
  std::vector<u32> want;
  for (u32 b : list)
    if (b < blocks) want.push_back(b);
  if (bad != want) return "the table lists " + std::to_string(bad.size()) + " blocks, not " + std::to_string(want.size());
  return log == mbbs_logical(list, blocks, mirror, version) ? "" : "bytes outside the fields differ";
}

}  // namespace tablepages
