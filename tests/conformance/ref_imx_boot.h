// References of the i.MX boot-area skip schemes, written from their definitions: where each
// image block lands, the boot pages each socket must hold (the DPS record patched with the
// socket's blocks and its codes) and a decoder of those pages on the devices.
#pragma once

#include <string>
#include <vector>

#include "dps_device.h"
#include "reference.h"

namespace conftest {

namespace imxboot {

using dpstest::Entry;

// The record every row's image carries: tagged entries naming image-area blocks (some past
// the first sector, where the shift applies), one naming the last boot block, free entries
// holding values that name no block.
inline std::vector<Entry> record_entries(u32 blocks) {
  std::vector<Entry> e;
  for (u32 j = 0; j < 16; ++j) {
    if (j % 4 == 3) e.push_back({dpstest::kFree, 0xABC00u + j});
    else if (j == 5) e.push_back({0x21, blocks - 1});
    else e.push_back({0x10 + j, 3 * j + 1});
  }
  return e;
}

inline u64 page_pos(const Geometry& g, u32 block, u32 page) {
  return (static_cast<u64>(block) * g.pages_per_block + page) * g.page_bytes();
}

// ---- 134: the i.MX31 boot-area skip scheme ----

inline constexpr u32 kMx31Slice = 0x4200;  // eight 2,112-byte pages
inline constexpr u32 kMx31Shift = 16;

// The physical block of image block k on a socket with list `list` (the scheme's map):
// image area and reserve by the skip rule, the boot area on the highest good blocks, none
// in between.
inline u32 mx31_home(const std::vector<u32>& list, u32 blocks, u32 allowed, u32 k) {
  if (k >= blocks - 4) return dpstest::top_good(list, blocks - k, blocks);
  if (k < blocks - allowed) return dpstest::kth_good(list, k, blocks);
  return 0xFFFFFFFFu;
}

inline void mx31_image_edit(const Geometry& g, u32, std::vector<u8>& image) {
  dpstest::plant(image.data() + page_pos(g, g.blocks - 4, 0), kMx31Shift, record_entries(g.blocks));
}

// Socket dut's copy of the boot area's first eight pages.
inline std::vector<u8> mx31_copy(const Situation& s, const sim::Image& image, int dut) {
  std::vector<u8> copy(kMx31Slice);
  image.copy(page_pos(s.g, s.g.blocks - 4, 0), copy.data(), copy.size());
  const std::vector<u32> list = scheme_list(s, dut);
  const u32 d = s.g.blocks;
  dpstest::set_field(copy.data(), 52, kMx31Shift, mx31_home(list, d, s.allowed, d - s.allowed - 4));
  dpstest::set_field(copy.data(), 68, kMx31Shift, static_cast<u32>(list.size()));
  for (u32 j = 0; j < 16; ++j) {
    if (dpstest::field(copy.data(), dpstest::tag_at(j), kMx31Shift) == dpstest::kFree) continue;
    const u32 e = dpstest::field(copy.data(), dpstest::block_at(j), kMx31Shift);
    dpstest::set_field(copy.data(), dpstest::block_at(j), kMx31Shift, mx31_home(list, d, s.allowed, e));
  }
  for (u32 n = 0; n < 12; ++n) {
    u8* sector = copy.data() + 528 * n;
    const u32 v = dpstest::imx31_data(sector);
    const u32 sv = dpstest::imx31_spare(sector + 512);
    sector[518] = static_cast<u8>(v);
    sector[519] = static_cast<u8>(v >> 8);
    sector[520] = static_cast<u8>(v >> 16);
    sector[521] = static_cast<u8>(sv);
    sector[522] = static_cast<u8>(sv >> 8);
  }
  return copy;
}

inline Reference mx31_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& s) {
    Outcome out;
    out.prog = s.g.blocks;
    out.read = s.g.blocks;
    framework_failures(s, out);
    const u32 d = s.g.blocks;
    for (int dut = 0; dut < 4; ++dut) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(dut)];
      if (o.fails) continue;
      const std::vector<u32> list = scheme_list(s, dut);
      for (u32 k = 0; k < d; ++k) {
        // The reserve D - X - 4 .. D - 5 is never programmed.
        const bool reserve = k >= d - s.allowed - 4 && k < d - 4;
        o.map.push_back(reserve ? kNoHome : mx31_home(list, d, s.allowed, k));
      }
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block >= s.g.blocks - 4 && page < 8) {
      const std::vector<u8> copy = mx31_copy(s, image, dut);
      const u32 pb = s.g.page_bytes();
      return std::vector<u8>(copy.begin() + page * pb, copy.begin() + (page + 1) * pb);
    }
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  // The device: on each of the four highest good blocks the record with the socket's
  // blocks, its sectors' codes, and each tagged entry's block holding its image block.
  r.decode = [](const Situation& s, const Outcome&, int dut, const PageView& device) -> std::string {
    const u32 d = s.g.blocks;
    const std::vector<u32> list = scheme_list(s, dut);
    const auto image = run_image_pages(s);
    const std::vector<u8> image_record = image(d - 4, 0);
    for (u32 t = 1; t <= 4; ++t) {
      const u32 home = dpstest::top_good(list, t, d);
      std::vector<u8> pages;
      for (u32 p = 0; p < 3; ++p) {
        const std::span<const u8> v = device(home, p);
        pages.insert(pages.end(), v.begin(), v.end());
      }
      const u8* rec = pages.data();
      const std::string where = "boot block " + std::to_string(home) + ": ";
      if (dpstest::le32(rec) != dpstest::kSignature) return where + "no DPS signature";
      if (dpstest::field(rec, 68, kMx31Shift) != list.size()) return where + "offset 68 is not the listed count";
      if (dpstest::field(rec, 52, kMx31Shift) != dpstest::kth_good(list, d - s.allowed - 4, d))
        return where + "offset 52 is " + std::to_string(dpstest::field(rec, 52, kMx31Shift));
      for (u32 j = 0; j < 16; ++j) {
        const u32 tag = dpstest::field(image_record.data(), dpstest::tag_at(j), kMx31Shift);
        const u32 e = dpstest::field(image_record.data(), dpstest::block_at(j), kMx31Shift);
        const u32 got = dpstest::field(rec, dpstest::block_at(j), kMx31Shift);
        const u32 want = tag == dpstest::kFree ? e : mx31_home(list, d, s.allowed, e);
        if (got != want) return where + "entry " + std::to_string(j) + " holds " + std::to_string(got);
        if (tag != dpstest::kFree && e < d - s.allowed - 4) {
          const std::span<const u8> named = device(got, 0);
          if (!std::equal(named.begin(), named.end(), image(e, 0).begin()))
            return where + "entry " + std::to_string(j) + "'s block does not hold image block " + std::to_string(e);
        }
      }
      for (u32 n = 0; n < 12; ++n) {
        const u8* sector = rec + 528 * n;
        if (dpstest::sector_value(sector) != dpstest::imx31_data(sector) ||
            static_cast<u32>(sector[521] | sector[522] << 8) != dpstest::imx31_spare(sector + 512))
          return where + "sector " + std::to_string(n) + "'s Hamming values";
      }
    }
    return "";
  };
  return r;
}

}  // namespace imxboot

}  // namespace conftest
