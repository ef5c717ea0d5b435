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

// Page `page` of a socket's copy of the boot area's first pages.
inline std::vector<u8> copy_page(const std::vector<u8>& copy, const Geometry& g, u32 page) {
  const u32 pb = g.page_bytes();
  return std::vector<u8>(copy.begin() + page * pb, copy.begin() + (page + 1) * pb);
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
      return copy_page(mx31_copy(s, image, dut), s.g, page);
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

// ---- 84: the DPS skip scheme ----

// Every boot block's record: offset 52 names image block 5, entries 0-4 rise (n = 5), entry 5
// is 0, entry 9 (past the shift) names a block whose value stays, entry 15 names the last block.
inline void dps_image_edit(const Geometry& g, u32 img_blocks, std::vector<u8>& image) {
  if (g.page_bytes() != 2112) return;  // a geometry the scheme refuses
  for (u32 b = img_blocks - 4; b < img_blocks; ++b) {
    u8* page = image.data() + page_pos(g, b, 0);
    const u32 values[16] = {1, 4, 9, 20, 30, 0, 7, 3, 2, 6, 0xFFFFFFFFu, 11, 12, 13, 14, g.blocks - 1};
    std::vector<Entry> e;
    for (u32 j = 0; j < 16; ++j) e.push_back({0x30 + j, values[j]});
    dpstest::plant(page, kMx31Shift, e);
    dpstest::set_field(page, 52, kMx31Shift, 5);
  }
}

// The record's fields after the patch on a socket with list `list`, as the definition moves
// them: 52 by the skip rule, entries 0 .. n - 1 raised past each bad block at or below them,
// entry 15 lowered past each bad block at or above it; values beyond the device stay.
struct DpsPatched {
  u32 first;
  u32 entries[16];
  bool moved_out;  // a value inside the device moved beyond it
};
inline DpsPatched dps_patched(const std::vector<u32>& list, u32 blocks, const u8* page) {
  DpsPatched r{};
  const auto out = [&](u32 before, u32 after) { r.moved_out |= before < blocks && after >= blocks; };
  const u32 first = dpstest::field(page, 52, kMx31Shift);
  r.first = first;
  if (first < blocks) {
    // the first-th good block
    u32 b = 0, good = 0;
    for (;; ++b) {
      if (std::binary_search(list.begin(), list.end(), b)) continue;
      if (good++ == first) break;
    }
    r.first = b;
  }
  out(first, r.first);
  u32 v[16];
  for (u32 j = 0; j < 16; ++j) v[j] = dpstest::field(page, dpstest::block_at(j), kMx31Shift);
  u32 n = 14;
  for (u32 j = 1; j < 15; ++j)
    if (v[j] <= v[j - 1]) {
      n = j;
      break;
    }
  for (u32 j = 0; j < 16; ++j) r.entries[j] = v[j];
  for (u32 j = 0; j < n; ++j) {
    if (v[j] >= blocks) continue;
    u32 x = v[j];
    for (u32 b : list) x += b <= x ? 1 : 0;
    r.entries[j] = x;
    out(v[j], x);
  }
  u32 x = v[15];
  for (auto it = list.rbegin(); it != list.rend(); ++it) x -= *it >= x ? 1 : 0;
  r.entries[15] = x;
  out(v[15], x);
  return r;
}

inline std::vector<u8> dps_page(const Situation& s, const sim::Image& image, int dut, u32 block) {
  std::vector<u8> page = sim::test::image_page(image, fixtures::nand_geometry(s.g), block, 0);
  const std::vector<u32> list = scheme_list(s, dut);
  const DpsPatched p = dps_patched(list, s.g.blocks, page.data());
  dpstest::set_field(page.data(), 52, kMx31Shift, p.first);
  dpstest::set_field(page.data(), 68, kMx31Shift, static_cast<u32>(list.size()));
  for (u32 j = 0; j < 16; ++j) dpstest::set_field(page.data(), dpstest::block_at(j), kMx31Shift, p.entries[j]);
  for (u32 k = 0; k < 4; ++k) {
    u8* sector = page.data() + 528 * k;
    const u32 v = dpstest::word_hamming(sector);
    sector[518] = static_cast<u8>(v);
    sector[519] = static_cast<u8>(v >> 8);
    sector[520] = static_cast<u8>(v >> 16);
  }
  return page;
}

inline Reference dps_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [](const Situation& s) {
    Outcome out;
    out.prog = std::min(s.img_blocks, s.g.blocks - s.allowed);
    out.read = out.prog - 4;
    framework_failures(s, out);
    if (s.g.page_bytes() != 2112) return out;  // refused at set-up
    const auto image = run_image_pages(s);
    for (int dut = 0; dut < 4; ++dut) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(dut)];
      if (o.fails) continue;
      const std::vector<u32> list = scheme_list(s, dut);
      for (u32 blk = out.prog - 4; blk < out.prog && !o.fails; ++blk) {
        if (!dps_patched(list, s.g.blocks, image(blk, 0).data()).moved_out) continue;
        // The definition's record offsets: the first one that moved out.
        const std::vector<u8> page = image(blk, 0);
        const DpsPatched p = dps_patched(list, s.g.blocks, page.data());
        u32 offset = 52;
        if (!(dpstest::field(page.data(), 52, kMx31Shift) < s.g.blocks && p.first >= s.g.blocks)) {
          for (u32 j = 0; j < 16; ++j) {
            const u32 v = dpstest::field(page.data(), dpstest::block_at(j), kMx31Shift);
            if (v < s.g.blocks && p.entries[j] >= s.g.blocks) {
              offset = dpstest::block_at(j);
              break;
            }
          }
        }
        fail_with(o, dut, "DPS record of image block " + std::to_string(blk) + ": offset " + std::to_string(offset) +
                              " moves beyond the device on Skt" + std::to_string(host_socket(dut)));
      }
      if (o.fails) continue;
      for (u32 k = 0; k < out.prog; ++k)
        o.map.push_back(k + 4 < out.prog ? dpstest::kth_good(list, k, s.g.blocks)
                                         : dpstest::top_good(list, out.prog - k, s.g.blocks));
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    const u32 prog = std::min(s.img_blocks, s.g.blocks - s.allowed);
    if (block + 4 >= prog && page == 0) return dps_page(s, image, dut, block);
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  // The device: page 0 of the four highest good blocks holds the record with the socket's
  // count and blocks and its sectors' word codes; the raised entries name blocks holding
  // their image blocks.
  r.decode = [](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const std::vector<u32> list = scheme_list(s, dut);
    const auto image = run_image_pages(s);
    for (u32 t = 1; t <= 4; ++t) {
      const u32 home = dpstest::top_good(list, t, s.g.blocks);
      const std::span<const u8> rec = device(home, 0);
      const std::vector<u8> from = image(want.prog - t, 0);
      const std::string where = "boot block " + std::to_string(home) + ": ";
      if (dpstest::field(rec.data(), 68, kMx31Shift) != list.size()) return where + "offset 68";
      const u32 first = dpstest::field(rec.data(), 52, kMx31Shift);
      if (first != dpstest::kth_good(list, dpstest::field(from.data(), 52, kMx31Shift), s.g.blocks))
        return where + "offset 52 holds " + std::to_string(first);
      // Entries 0-4 rise in the image: each names the block of its image block.
      for (u32 j = 0; j < 5; ++j) {
        const u32 e = dpstest::field(from.data(), dpstest::block_at(j), kMx31Shift);
        const u32 got = dpstest::field(rec.data(), dpstest::block_at(j), kMx31Shift);
        if (got != dpstest::kth_good(list, e, s.g.blocks)) return where + "entry " + std::to_string(j);
        if (e + 4 < want.prog) {
          const std::span<const u8> named = device(got, 1);
          if (!std::equal(named.begin(), named.end(), image(e, 1).begin()))
            return where + "entry " + std::to_string(j) + "'s block does not hold image block " + std::to_string(e);
        }
      }
      for (u32 j = 5; j < 15; ++j)
        if (dpstest::field(rec.data(), dpstest::block_at(j), kMx31Shift) !=
            dpstest::field(from.data(), dpstest::block_at(j), kMx31Shift))
          return where + "entry " + std::to_string(j) + " changed";
      if (dpstest::field(rec.data(), dpstest::block_at(15), kMx31Shift) != dpstest::top_good(list, 1, s.g.blocks))
        return where + "entry 15 is not the highest good block";
      for (u32 k = 0; k < 4; ++k)
        if (dpstest::sector_value(rec.data() + 528 * k) != dpstest::word_hamming(rec.data() + 528 * k))
          return where + "sector " + std::to_string(k) + "'s word code";
    }
    return "";
  };
  return r;
}

// ---- 197: the i.MX51 2K-page skip scheme ----

// Two partitions (keys in bytes, B bytes of main area a block): blocks 0-2 with 2 data
// blocks (a Length one byte over a block), and blocks 4 to D - 3 with data up to D - X - 3,
// so that no data block reaches the table blocks on a socket with X bad blocks.
inline Settings bbt51_settings(const Geometry& g, u32 allowed) {
  const u32 b = g.pages_per_block * g.main_bytes;
  return {{"SMP Partition Number", 2u},
          {"SMP Partition 1 Start", 0u},
          {"SMP Partition 1 End", 3 * b - 1},
          {"SMP Partition 1 Length", b + 1},
          {"SMP Partition 2 Start", 4 * b},
          {"SMP Partition 2 End", (g.blocks - 2) * b - 1},
          {"SMP Partition 2 Length", (g.blocks - allowed - 6) * b}};
}

// Image blocks the settings above select: the data blocks, block 3 (between the partitions,
// as the host has it) and the two table blocks.
inline bool bbt51_selected(u32 blocks, u32 allowed, u32 k) {
  return k < 2 || k == 3 || (k >= 4 && k < blocks - allowed - 2) || k >= blocks - 2;
}

inline Reference bbt51_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& s) {
    Outcome out;
    const u32 d = s.g.blocks;
    out.prog = d;
    out.read = d;
    framework_failures(s, out);
    for (int dut = 0; dut < 4; ++dut) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(dut)];
      if (o.fails) continue;
      const std::vector<u32> list = scheme_list(s, dut);
      const std::string skt = " on Skt" + std::to_string(host_socket(dut));
      for (u32 b : list) {
        if (b >= d - 2) fail_with(o, dut, "Bad block table block " + std::to_string(b) + " is bad" + skt);
        if (o.fails) break;
      }
      for (u32 k = 0; k < d - s.allowed && !o.fails; ++k) {
        const u32 home = dpstest::kth_good(list, k, d);
        if (home >= d - 2 && bbt51_selected(d, s.allowed, k))
          fail_with(o, dut, "Image block " + std::to_string(k) + " lands on table block " + std::to_string(home) + skt);
      }
      if (o.fails) continue;
      for (u32 k = 0; k < d; ++k) {
        if (k >= d - 2) o.map.push_back(k);
        else if (!bbt51_selected(d, s.allowed, k)) o.map.push_back(kNoHome);
        else o.map.push_back(dpstest::kth_good(list, k, d));
      }
    }
    return out;
  };
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block >= s.g.blocks - 2 && page == 0) {
      std::vector<u8> t = bbt51test::table_page(scheme_list(s, dut), block == s.g.blocks - 2, s.g.page_bytes());
      // Generated pages on a 16-bit device (the run stores image words most significant byte first).
      if (s.g.bus_width == 16) bbt51test::swap_pairs(t);
      return t;
    }
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  r.decode = [](const Situation& s, const Outcome&, int dut, const PageView& device) -> std::string {
    const std::vector<u32> list = scheme_list(s, dut);
    for (const bool mirror : {true, false}) {
      const std::span<const u8> view = device(s.g.blocks - (mirror ? 2 : 1), 0);
      std::vector<u8> page(view.begin(), view.end());
      if (s.g.bus_width == 16) bbt51test::swap_pairs(page);
      const std::string e = bbt51test::decode(page.data(), static_cast<u32>(page.size()), list, mirror);
      if (!e.empty()) return std::string(mirror ? "mirror table: " : "main table: ") + e;
    }
    return "";
  };
  return r;
}

// ---- 177: the i.MX51 boot-area skip scheme ----

inline constexpr u32 kMx51Slice = 17280;  // four 4,320-byte pages
inline constexpr u32 kMx51Shift = 26;
inline constexpr u32 kMx51Badt = 7;       // the image block whose page 0 is the BADT page

// Entries: tagged 3 and 5, a free entry naming the BADT block (entry 3 is 0, tagged), tagged
// 9 past the shift and the last boot block; the others free and never 0.
inline std::vector<Entry> mx51_entries(u32 blocks) {
  std::vector<Entry> e;
  for (u32 j = 0; j < 16; ++j) e.push_back({dpstest::kFree, 0xABC00u + j});
  e[0] = {1, 3};
  e[1] = {2, 5};
  e[2] = {dpstest::kFree, kMx51Badt};
  e[3] = {4, 0};
  e[9] = {5, 9};
  e[12] = {6, blocks - 1};
  return e;
}

inline void mx51_image_edit(const Geometry& g, u32, std::vector<u8>& image) {
  dpstest::plant(image.data() + page_pos(g, g.blocks - 4, 0), kMx51Shift, mx51_entries(g.blocks));
  const u8 badt[4] = {0x42, 0x41, 0x44, 0x54};
  std::copy(badt, badt + 4, image.begin() + static_cast<std::ptrdiff_t>(page_pos(g, kMx51Badt, 0)));
}

inline void bch8_store(u8* sector) {
  const std::vector<u8> ecc = bch8test::bch_bytes(sector);
  std::copy(ecc.begin(), ecc.end(), sector + 524);
}

inline std::vector<u8> mx51_copy(const Situation& s, const sim::Image& image, int dut) {
  std::vector<u8> copy(kMx51Slice);
  image.copy(page_pos(s.g, s.g.blocks - 4, 0), copy.data(), copy.size());
  const std::vector<u32> list = scheme_list(s, dut);
  const u32 d = s.g.blocks;
  const u8 settings[4] = {0x02, 0x00, 0x00, 0xCB};
  std::copy(settings, settings + 4, copy.begin() + 40);
  dpstest::set_field(copy.data(), 52, kMx51Shift, mx31_home(list, d, s.allowed, d - s.allowed - 4));
  dpstest::set_field(copy.data(), 56, kMx51Shift, 1);
  dpstest::set_field(copy.data(), 60, kMx51Shift, 1);
  dpstest::set_field(copy.data(), 68, kMx51Shift, static_cast<u32>(list.size()));
  for (u32 j = 0; j < 16; ++j) {
    const u32 e = dpstest::field(copy.data(), dpstest::block_at(j), kMx51Shift);
    // Tagged entries, and the entry naming the BADT block, name the socket's block.
    if (dpstest::field(copy.data(), dpstest::tag_at(j), kMx51Shift) == dpstest::kFree && j != 2) continue;
    dpstest::set_field(copy.data(), dpstest::block_at(j), kMx51Shift, mx31_home(list, d, s.allowed, e));
  }
  bch8_store(copy.data());
  bch8_store(copy.data() + 538);
  return copy;
}

inline std::vector<u8> mx51_badt(const Situation& s, const sim::Image& image, int dut) {
  std::vector<u8> page = sim::test::image_page(image, fixtures::nand_geometry(s.g), kMx51Badt, 0);
  const std::vector<u32> list = scheme_list(s, dut);
  if (list.empty()) return page;
  dpstest::put32(page.data() + 4, static_cast<u32>(list.size()));
  for (u32 i = 0; i < list.size() && 12 + 4 * i <= 524; ++i) dpstest::put32(page.data() + 8 + 4 * i, list[i]);
  bch8_store(page.data());
  return page;
}

inline Reference mx51_reference() {
  Reference r = mx31_reference();
  r.page = [](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block >= s.g.blocks - 4 && page < 4) {
      return copy_page(mx51_copy(s, image, dut), s.g, page);
    }
    if (block == kMx51Badt && page == 0) return mx51_badt(s, image, dut);
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  // The device: the four highest good blocks begin with the record (the boot settings, the
  // socket's blocks, the BADT entry naming the block its page is on, both sectors' codes);
  // that block's page 0 lists the socket's bad blocks under its code.
  r.decode = [](const Situation& s, const Outcome&, int dut, const PageView& device) -> std::string {
    const u32 d = s.g.blocks;
    const std::vector<u32> list = scheme_list(s, dut);
    const auto image = run_image_pages(s);
    const std::vector<u8> image_record = image(d - 4, 0);
    const u32 badt_home = dpstest::kth_good(list, kMx51Badt, d);
    for (u32 t = 1; t <= 4; ++t) {
      const u32 home = dpstest::top_good(list, t, d);
      const std::span<const u8> rec = device(home, 0);
      const std::string where = "boot block " + std::to_string(home) + ": ";
      if (dpstest::le32(rec.data()) != dpstest::kSignature) return where + "no DPS signature";
      if (dpstest::le32(rec.data() + 40) != 0xCB000002u) return where + "offset 40";
      if (dpstest::field(rec.data(), 56, kMx51Shift) != 1 || dpstest::field(rec.data(), 60, kMx51Shift) != 1)
        return where + "offsets 56 and 60";
      if (dpstest::field(rec.data(), 68, kMx51Shift) != list.size()) return where + "offset 68";
      if (dpstest::field(rec.data(), 52, kMx51Shift) != dpstest::kth_good(list, d - s.allowed - 4, d))
        return where + "offset 52";
      for (u32 j = 0; j < 16; ++j) {
        const u32 tag = dpstest::field(image_record.data(), dpstest::tag_at(j), kMx51Shift);
        const u32 e = dpstest::field(image_record.data(), dpstest::block_at(j), kMx51Shift);
        const u32 got = dpstest::field(rec.data(), dpstest::block_at(j), kMx51Shift);
        const u32 want = tag == dpstest::kFree && e != kMx51Badt ? e : mx31_home(list, d, s.allowed, e);
        if (got != want) return where + "entry " + std::to_string(j) + " holds " + std::to_string(got);
      }
      if (dpstest::field(rec.data(), dpstest::block_at(2), kMx51Shift) != badt_home)
        return where + "the BADT entry does not name the block its page is on";
      for (u32 n = 0; n < 2; ++n) {
        const std::vector<u8> ecc = bch8test::bch_bytes(rec.data() + 538 * n);
        if (!std::equal(ecc.begin(), ecc.end(), rec.data() + 538 * n + 524))
          return where + "sector " + std::to_string(n) + "'s BCH bytes";
      }
    }
    const std::span<const u8> badt = device(badt_home, 0);
    if (dpstest::le32(badt.data()) != 0x54444142u) return "BADT page: no signature";
    if (list.empty()) return "";
    if (dpstest::le32(badt.data() + 4) != list.size()) return "BADT page: count";
    for (u32 i = 0; i < list.size(); ++i)
      if (dpstest::le32(badt.data() + 8 + 4 * i) != list[i]) return "BADT page: entry " + std::to_string(i);
    const std::vector<u8> ecc = bch8test::bch_bytes(badt.data());
    if (!std::equal(ecc.begin(), ecc.end(), badt.data() + 524)) return "BADT page: BCH bytes";
    return "";
  };
  return r;
}

}  // namespace imxboot

}  // namespace conftest
