// Readers and writers of the two-bit bad-block tables that partition schemes leave on the
// devices, written from the tables' definitions and sharing nothing with the schemes: block
// b's pair in table byte b / 4, from bit 0 (11 good, 00 bad); check bytes from the
// reference encoders of code_refs.h.
//
// The U-Boot form: a 2048 + 64 page of four 528-byte sectors (512 data bytes, then 16 spare
// bytes); the table bytes fill the data bytes of the sectors in order; the pattern ("Bbt0"
// main, "1tbB" mirror) at spare bytes 0-3 and the version 01 at spare byte 4 of sector 0,
// spare bytes 5 and 6 FF; each sector's spare bytes 7-15 the i.MX controller's
// Reed-Solomon check bytes over its bytes 0-518; everything else FF.
//
// The flat Linux form: table bytes from page byte 0 (blocks 0 to 2047), the pattern "Bbt0"
// at bytes 512-515 and the version 01 at 516 (on 16-bit devices the pattern's and version's
// byte pairs swapped: 62 42 30 74, FF 01; the table bytes as they are), the check bytes of
// the controller's code over bytes 0-518 at 519-527; everything else FF.
//
// The mixed-style form: the image page with its 528-byte sectors rewritten; sector k's 512
// data bytes hold the pairs of the 2,048 blocks from B = first + 2048 k (FF beyond the
// device), its spare bytes 6-15 the RS-10 check bytes of those data bytes; the signature
// ("Bbt0" on the device's last block, "1tbB" elsewhere) at sector 0's spare bytes 2-5, the
// version 01 at sector 1's spare byte 0; all other spare bytes the image page's. On 16-bit
// devices all this is done on the page with its byte pairs swapped, and swapped back.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "code_refs.h"
#include "geometries.h"

namespace twobit {

constexpr u32 kSector = 528;
constexpr u32 kSectorData = 512;
constexpr u32 kSectorSpare = 16;

// The blocks of [0, blocks) whose pair in table byte b / 4 (byte(i) answers table byte i)
// reads 00; a pair of 01 or 10, which no table here holds, is reported in fault.
template <class Byte>
std::vector<u32> bad_pairs(Byte&& byte, u32 blocks, std::string& fault) {
  std::vector<u32> bad;
  for (u32 b = 0; b < blocks; ++b) {
    const u32 pair = (byte(b / 4) >> (2 * (b % 4))) & 3u;
    if (pair == 3) continue;
    if (pair != 0 && fault.empty()) fault = "pair of block " + std::to_string(b) + " is neither 11 nor 00";
    bad.push_back(b);
  }
  return bad;
}

// The U-Boot page of a list.
inline std::vector<u8> uboot_page(const fixtures::Geometry& g, const std::vector<u32>& list, bool mirror) {
  std::vector<u8> page(g.page_bytes(), 0xFF);
  const auto at = [](u32 i) { return kSector * (i / kSectorData) + i % kSectorData; };
  for (u32 b : list) page[at(b / 4)] = static_cast<u8>(page[at(b / 4)] & ~(3u << (2 * (b % 4))));
  const char* pattern = mirror ? "1tbB" : "Bbt0";
  std::copy(pattern, pattern + 4, page.begin() + kSectorData);
  page[kSectorData + 4] = 0x01;
  for (u32 i = 0; i * kSectorData < g.main_bytes; ++i) {
    const codetest::Bytes check = codetest::ref_nfc(page.data() + kSector * i);
    std::copy(check.begin(), check.end(), page.begin() + kSector * i + kSectorData + 7);
  }
  return page;
}

// Reads a U-Boot table page: "" when it carries the pattern, the version, every sector's
// check bytes, erased spare bytes elsewhere and exactly the list; else what differs.
inline std::string uboot_read(const fixtures::Geometry& g, std::span<const u8> page, const std::vector<u32>& list,
                              bool mirror) {
  const char* pattern = mirror ? "1tbB" : "Bbt0";
  if (!std::equal(pattern, pattern + 4, page.begin() + kSectorData)) return "no pattern";
  if (page[kSectorData + 4] != 0x01) return "version is not 01";
  for (u32 i = 0; i * kSectorData < g.main_bytes; ++i) {
    const u32 spare = kSector * i + kSectorData;
    const codetest::Bytes check = codetest::ref_nfc(page.data() + kSector * i);
    if (!std::equal(check.begin(), check.end(), page.begin() + spare + 7))
      return "check bytes of sector " + std::to_string(i) + " differ";
    const u32 from = i == 0 ? 5 : 0;
    if (!std::all_of(page.begin() + spare + from, page.begin() + spare + 7, [](u8 v) { return v == 0xFF; }))
      return "spare bytes of sector " + std::to_string(i) + " written";
  }
  std::string fault;
  const std::vector<u32> bad = bad_pairs(
      [&](u32 i) { return page[kSector * (i / kSectorData) + i % kSectorData]; }, 4 * g.main_bytes, fault);
  if (!fault.empty()) return fault;
  if (bad != list) return "bad blocks differ from the list";
  return "";
}

// The flat Linux page of a list (its blocks below 2048).
inline std::vector<u8> linux_page(const fixtures::Geometry& g, const std::vector<u32>& list) {
  std::vector<u8> page(g.page_bytes(), 0xFF);
  for (u32 b : list)
    if (b < 2048) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  const bool x16 = g.bus_width == 16;
  const u8 pattern[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
  for (u32 k = 0; k < 6; ++k) page[512 + (x16 ? k ^ 1 : k)] = pattern[k];
  const codetest::Bytes check = codetest::ref_nfc(page.data());
  std::copy(check.begin(), check.end(), page.begin() + 519);
  return page;
}

// Reads a flat Linux page: "" when it carries the pattern and version of the device's width,
// the check bytes, FF everywhere else and exactly the list; else what differs.
inline std::string linux_read(const fixtures::Geometry& g, std::span<const u8> page, const std::vector<u32>& list) {
  const bool x16 = g.bus_width == 16;
  const u8 want[7] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF};
  for (u32 k = 0; k < 6; ++k)
    if (page[512 + (x16 ? k ^ 1 : k)] != want[k]) return "pattern or version differs at byte " + std::to_string(512 + k);
  if (page[518] != 0xFF) return "byte 518 written";
  const codetest::Bytes check = codetest::ref_nfc(page.data());
  if (!std::equal(check.begin(), check.end(), page.begin() + 519)) return "check bytes differ";
  if (!std::all_of(page.begin() + 528, page.end(), [](u8 v) { return v == 0xFF; })) return "bytes from 528 on written";
  std::string fault;
  const std::vector<u32> bad = bad_pairs([&](u32 i) { return page[i]; }, std::min<u32>(g.blocks, 2048), fault);
  if (!fault.empty()) return fault;
  if (!std::all_of(page.begin() + (std::min<u32>(g.blocks, 2048) + 3) / 4, page.begin() + 512, [](u8 v) { return v == 0xFF; }))
    return "table bytes beyond the device written";
  if (bad != list) return "bad blocks differ from the list";
  return "";
}

inline void swap_pairs(std::vector<u8>& page) {
  for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
}

// The mixed-style page of a list over an image page; first: the page's first block.
inline std::vector<u8> mixed_page(const fixtures::Geometry& g, std::vector<u8> page, const std::vector<u32>& list,
                                  u32 first, bool last_block) {
  const bool x16 = g.bus_width == 16;
  if (x16) swap_pairs(page);
  const char* signature = last_block ? "Bbt0" : "1tbB";
  std::copy(signature, signature + 4, page.begin() + kSectorData + 2);
  const u32 sectors = static_cast<u32>(page.size()) / kSector;
  for (u32 k = 0; k < sectors; ++k) {
    u8* sector = page.data() + kSector * k;
    std::fill(sector, sector + kSectorData, u8{0xFF});
    if (k == 1) sector[kSectorData] = 0x01;
    const u64 from = static_cast<u64>(first) + 2048 * k;
    for (u32 b : list)
      if (from <= g.blocks && b >= from && b < from + 2048) sector[(b - from) / 4] &= static_cast<u8>(~(3u << (2 * ((b - from) % 4))));
    const codetest::Bytes check = codetest::ref_rs10(sector);
    std::copy(check.begin(), check.end(), sector + 518);
  }
  if (x16) swap_pairs(page);
  return page;
}

// Reads a mixed-style page against the image page it was written over: "" when it carries
// the signature, the version, every covered sector's check bytes, the image's other spare
// bytes and exactly the list's blocks of its range; else what differs.
inline std::string mixed_read(const fixtures::Geometry& g, std::span<const u8> device, std::vector<u8> image,
                              const std::vector<u32>& list, u32 first, bool last_block) {
  std::vector<u8> page(device.begin(), device.end());
  const bool x16 = g.bus_width == 16;
  if (x16) {
    swap_pairs(page);
    swap_pairs(image);
  }
  const char* signature = last_block ? "Bbt0" : "1tbB";
  if (!std::equal(signature, signature + 4, page.begin() + kSectorData + 2)) return "no signature";
  const u32 sectors = static_cast<u32>(page.size()) / kSector;
  if (sectors > 1 && page[kSector + kSectorData] != 0x01) return "version is not 01";
  for (u32 k = 0; k < sectors; ++k) {
    const u32 at = kSector * k;
    const codetest::Bytes check = codetest::ref_rs10(page.data() + at);
    if (!std::equal(check.begin(), check.end(), page.begin() + at + 518))
      return "check bytes of sector " + std::to_string(k) + " differ";
    for (u32 j = 0; j < 6; ++j) {
      const bool own = (k == 0 && j >= 2) || (k == 1 && j == 0);
      if (!own && page[at + kSectorData + j] != image[at + kSectorData + j])
        return "spare byte " + std::to_string(j) + " of sector " + std::to_string(k) + " is not the image's";
    }
  }
  std::vector<u32> want;
  for (u32 b : list)
    if (b >= first && b < first + 2048 * sectors) want.push_back(b);
  std::vector<u32> bad;
  for (u32 k = 0; k < sectors; ++k) {
    const u64 from = static_cast<u64>(first) + 2048 * k;
    for (u32 i = 0; i < 2048; ++i) {
      const u32 pair = (page[kSector * k + i / 4] >> (2 * (i % 4))) & 3u;
      if (from + i >= g.blocks || from > g.blocks) {
        if (pair != 3) return "pair beyond the device written";
        continue;
      }
      if (pair == 0) bad.push_back(static_cast<u32>(from + i));
      else if (pair != 3) return "pair of block " + std::to_string(from + i) + " is neither 11 nor 00";
    }
  }
  if (bad != want) return "bad blocks differ from the list";
  return "";
}

}  // namespace twobit
