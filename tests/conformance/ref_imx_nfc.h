// Reference of the i.MX NAND-controller table partition schemes, written from their
// definitions: sixteen QMP partitions (device blocks, Start and End inclusive, Start
// 0xFFFFFFFF an unused slot), every used one but the last placed as the QMP reference
// places a partition (the i-th data block on the i-th good block from Start, the line
// "Not enough blocks ..." when the reserve is short). The last used partition is the table
// partition: its selected blocks are its top Length blocks; image block dev - 1 (main table,
// "Bbt0") lands on the partition's highest good block and image block dev - 2 (mirror,
// "1tbB") on the next good block below it; every other selected block stays on itself. A
// socket fails with "Too many bad ..." (address: the partition's bad count, value 0x4444)
// when the partition has no two good blocks above its Start, or when a block that stays on
// itself is bad or taken by a table. Page 0 of both table blocks carries the socket's table
// page (imx_nfc_device.h); the decoder reads both from the device.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "imx_nfc_device.h"
#include "ref_partition.h"

namespace conftest {

struct ImxNfcScheme {
  imxtest::Code code = imxtest::Code::reed_solomon;
  bool tables = true;  // the last used partition is the table partition
  const char* short_line = "Not enough blocks in partition %d on DUT%d \n";
  const char* too_many_line = "Too many bad (%d) blocks in partition %d on DUT%d";
  // The i.MX25 form: the table partition's first and last Length blocks and the device's
  // four top blocks are selected; image blocks dev - 1 down to dev - 4 land on the blocks
  // of a walk from the top (the next block not listed bad, then one lower each); a shift
  // above 4 fails the socket at each such block, fewer than four blocks above the Start
  // fail it once more; the rest of the two table blocks is erased.
  bool four_top = false;
  // The i.MX31 form: one table block (image block dev - 1, on the partition's highest good
  // block, selected wherever the Length ends), the partition's first Length blocks on
  // themselves, the page built over the image's template page (template_page below).
  bool imx31 = false;
};

// The template that the i.MX31 form's image holds at the start of block dev - 1.
inline void imx31_template(const Geometry& g, u32, std::vector<u8>& image) {
  static constexpr u8 kForm[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
  const u64 at = static_cast<u64>(g.blocks - 1) * g.pages_per_block * g.page_bytes();
  for (u64 i = 0; i < 6 && at + i < image.size(); ++i) image[at + i] = kForm[i];
}

namespace imx_ref {

inline imxtest::PageForm form_of(const ImxNfcScheme& sc, const Geometry& g) {
  return {g.page_bytes(), g.main_bytes, g.bus_width, g.blocks, sc.code};
}

inline std::string line3(const char* format, int a, int b, int c) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace imx_ref

inline Reference imx_nfc_reference(const ImxNfcScheme& sc) {
  using namespace partition_ref;
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [sc](const Situation& s) {
    Outcome out;
    const u32 dev = s.g.blocks;
    out.prog = out.read = dev;
    const PartitionScheme ps{};
    const std::vector<PartitionKeys> parts = slots_of(ps, s);
    u32 num = 0;
    for (u32 p = 0; p < parts.size(); ++p)
      if (parts[p].start != kUnusedSlot) num = p + 1;
    const u32 table = sc.tables && setting(s, "BBT Enabled") == 0 ? num - 1 : 0xFFFFFFFFu;
    for (SocketOutcome& o : out.sockets) o.map.assign(dev, kNoHome);

    framework_failures(s, out);
    u8 active = static_cast<u8>(~out.failing() & 0x0F);
    bool stopped = active == 0;
    const auto fail = [&](int d, const std::string& reason, const sim::SocketFail& report) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) {
        o.further.push_back({reason, report});
      } else {
        o.fails = true;
        o.reason = reason;
        o.report = report;
      }
      active = static_cast<u8>(active & ~(1u << d));
      stopped = active == 0;
    };

    for (int d = 0; d < 4 && !stopped; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const u8 bit = static_cast<u8>(1u << d);
      const std::vector<u32> list = scheme_list(s, d);
      const auto listed = [&](u64 b) { return std::binary_search(list.begin(), list.end(), static_cast<u32>(b)); };
      for (u32 p = 0; p < num && !stopped; ++p) {
        const PartitionKeys& k = parts[p];
        if (k.start == kUnusedSlot) continue;
        const u32 bad = static_cast<u32>(std::count_if(list.begin(), list.end(), [&](u32 b) { return b >= k.start && b <= k.end; }));
        const bool short_of_blocks =
            bad > k.end - k.start + 1 - k.length || (k.length > 0 && nth_good(list, k.start, k.length - 1) > k.end);
        if (short_of_blocks)
          fail(d, line(sc.short_line, static_cast<int>(p), static_cast<int>(host_socket(d))),
               {AlgorithmTypes::DEV_OP_READ, bit, 0, 1});
        if (stopped) break;
        if (p != table) {
          for (u32 i = 0; i < k.length; ++i) o.map[k.start + i] = static_cast<u32>(nth_good(list, k.start, i));
          continue;
        }
        const std::string too_many =
            imx_ref::line3(sc.too_many_line, static_cast<int>(bad), static_cast<int>(p), static_cast<int>(host_socket(d)));
        const sim::SocketFail too_many_report{AlgorithmTypes::DEV_OP_READ, bit, bad, 0x4444};
        if (sc.four_top) {
          if (dev - 1 <= k.start) {
            fail(d, too_many, too_many_report);
            continue;
          }
          std::vector<u32> tops;
          u64 m = dev - 1;
          for (u32 l = dev - 1; tops.size() < 4 && l > k.start && !stopped; --l) {
            while (m > 0 && listed(m)) --m;
            if (m < k.start || listed(m)) break;
            tops.push_back(static_cast<u32>(m));
            o.map[l] = static_cast<u32>(m);
            if (l - m > 4) fail(d, too_many, too_many_report);
            if (m == 0) break;
            --m;
          }
          if (stopped) break;
          if (tops.size() < 4) {
            fail(d, too_many, too_many_report);
            continue;
          }
          const auto kept_fails = [&](u32 b) {
            if (b >= dev - 4) return false;
            o.map[b] = b;
            return listed(b) || std::find(tops.begin(), tops.end(), b) != tops.end();
          };
          for (u32 i = 0; i < k.length; ++i) {
            if (kept_fails(k.end - i) || kept_fails(k.start + i)) {
              fail(d, too_many, too_many_report);
              break;
            }
          }
          continue;
        }
        if (sc.imx31) {
          u32 main = kNoHome;
          for (u64 b = k.end + 1; b-- > k.start && main == kNoHome && k.end > k.start;)
            if (!listed(b)) main = static_cast<u32>(b);
          if (main == kNoHome) {
            fail(d, too_many, too_many_report);
            continue;
          }
          o.map[dev - 1] = main;
          for (u32 i = 0; i < k.length; ++i) {
            const u32 b = k.start + i;
            if (b >= dev - 1) continue;
            o.map[b] = b;
            if (listed(b) || b == main) {
              fail(d, too_many, too_many_report);
              break;
            }
          }
          continue;
        }
        // The two highest good blocks of the partition, from the top.
        std::vector<u32> tops;
        for (u64 b = k.end + 1; b-- > k.start && tops.size() < 2 && k.end > k.start;)
          if (!listed(b)) tops.push_back(static_cast<u32>(b));
        if (!tops.empty()) o.map[dev - 1] = tops[0];
        if (tops.size() < 2) {
          fail(d, too_many, too_many_report);
          continue;
        }
        o.map[dev - 2] = tops[1];
        for (u32 i = 0; i < k.length; ++i) {
          const u32 b = k.end - i;
          if (b >= dev - 2) continue;
          o.map[b] = b;
          if (listed(b) || b == tops[0] || b == tops[1]) {
            fail(d, too_many, too_many_report);
            break;
          }
        }
      }
    }
    return out;
  };
  if (!sc.tables) return r;
  r.page = [sc](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    const u32 dev = s.g.blocks;
    if (sc.imx31) {
      std::vector<u8> view = sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
      if (block != dev - 1 || page != 0) return view;
      return imxtest::imx31_page(view, s.g.main_words() / 4, s.g.bus_width, scheme_list(s, dut));
    }
    if (block < dev - 2 || partition_ref::setting(s, "BBT Enabled") != 0)
      return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    if (page != 0 && sc.four_top) return std::vector<u8>(s.g.page_bytes(), 0xFF);
    if (page != 0) return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    return imxtest::table_page(imx_ref::form_of(sc, s.g), scheme_list(s, dut), block == dev - 2);
  };
  r.decode = [sc](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    if (partition_ref::setting(s, "BBT Enabled") != 0) return "";
    const u32 dev = s.g.blocks;
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    std::vector<u32> list = scheme_list(s, dut);
    if (sc.imx31) {
      const u32 at = o.map[dev - 1];
      const imxtest::Decoded got = imxtest::decode_imx31(device(at, 0), s.g.main_words() / 4, s.g.bus_width, dev);
      if (!got.error.empty()) return "table in block " + std::to_string(at) + ": " + got.error;
      return got.bad == list ? "" : "the table in block " + std::to_string(at) + " lists other bad blocks than the socket's";
    }
    for (bool mirror : {false, true}) {
      const u32 at = o.map[dev - 1 - (mirror ? 1 : 0)];
      const imxtest::Decoded got = imxtest::decode_page(imx_ref::form_of(sc, s.g), device(at, 0), mirror);
      const std::string which = std::string(mirror ? "mirror" : "main") + " table in block " + std::to_string(at);
      if (!got.error.empty()) return which + ": " + got.error;
      if (got.bad != list) return which + " lists other bad blocks than the socket's";
    }
    return "";
  };
  return r;
}

}  // namespace conftest
