// References of the FlashFX block-map schemes (76, 142, 210, 212, 141), written from their
// definitions: the data blocks below the reserve one to one, each UBA bad block on its
// replacement from the top of the reserve, image blocks D and D + 1 on the block-map pair
// (copies 0 and 1); the framework's failing rules with the reserve as the maximum, then the
// reserve's size, then the walk's own failures. 141 puts its front blocks and code images
// by the skip rule inside their partitions, its paddings hold nothing, and its file-system
// area from the FS start takes the volume. Decoders: ffx_device.h.
#pragma once

#include <optional>

#include "ffx_device.h"
#include "reference.h"

namespace conftest {

// 141's partitions of the run: front block 0, code image 1 on blocks 1 and 2 (padding 3),
// code image 2 on 4 and 5 (padding 6 and 7), the file-system area from block 8.
struct TiLayout {
  u32 image1 = 1, size1 = 2, image2 = 4, size2 = 2, fs = 8;
  u32 padding1() const { return image2 - image1 - size1; }
  u32 padding2() const { return fs - image2 - size2; }
  bool padding(u32 b) const { return (b >= image1 + size1 && b < image2) || (b >= image2 + size2 && b < fs); }
};

inline Settings ti_settings(const TiLayout& t) {
  return {{"TI Parition: 1st Image Start Block", t.image1},
          {"TI Partition: 2nd Image Start Block", t.image2},
          {"TI Partition: FS Image Start Block", t.fs},
          {"TI Partition: 1st Image Code Size (blocks)", t.size1},
          {"TI Partition: 2nd Image Code Size (blocks)", t.size2}};
}

// The volume's spec for a case.
inline ffxtest::Spec ffx_spec(const Situation& sit, ffxtest::Walk walk, ffxtest::Codes codes, bool ti) {
  ffxtest::Spec sp = ffxtest::v3_spec(sit.g, sit.img_blocks);
  sp.walk = walk;
  sp.codes = codes;
  if (ti) {
    sp.ti = true;
    sp.reserve = sit.allowed;
    sp.fs_start = TiLayout{}.fs;
  }
  return sp;
}

// The code area of 141 on one socket: image block -> device block (kNoHome for a padding).
inline std::vector<u32> ti_code_map(const TiLayout& t, const std::vector<u32>& listed) {
  std::vector<u32> map(t.fs, kNoHome);
  const auto walk = [&](u32 from, u32 first, u32 count) {
    u32 b = from;
    for (u32 k = first; k < first + count; ++k, ++b) {
      while (std::find(listed.begin(), listed.end(), b) != listed.end()) ++b;
      map[k] = b;
    }
  };
  walk(0, 0, t.image1);
  walk(t.image1, t.image1, t.size1);
  walk(t.image2, t.image2, t.size2);
  return map;
}

inline Reference ffx_reference(ffxtest::Walk walk, ffxtest::Codes codes, bool ti = false) {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [=](const Situation& sit) {
    Outcome out;
    const ffxtest::Spec sp = ffx_spec(sit, walk, codes, ti);
    const u32 d = sp.data();
    out.prog = d + 2;
    out.read = d;
    framework_failures(sit, out);
    const TiLayout t;
    for (int dut = 0; dut < 4; ++dut) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(dut)];
      if (o.fails) continue;
      const std::vector<u32> listed = scheme_list(sit, dut);
      const int k = static_cast<int>(host_socket(dut));
      std::vector<u32> code = ti ? ti_code_map(t, listed) : std::vector<u32>{};
      if (ti) {
        const auto count = [&](u32 lo, u32 hi) {
          return static_cast<u32>(std::count_if(listed.begin(), listed.end(), [&](u32 b) { return b >= lo && b < hi; }));
        };
        char line[160] = "";
        const u32 b1 = count(0, t.image2), b2 = count(t.image2, t.fs);
        if (b1 > t.padding1())
          std::snprintf(line, sizeof line,
                        "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                        static_cast<int>(b1), k);
        else if (b2 > t.padding2())
          std::snprintf(line, sizeof line,
                        "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                        static_cast<int>(b2), k);
        else if (t.image1 > 0 && code[t.image1 - 1] >= t.image1)
          std::snprintf(line, sizeof line,
                        "There are too many bad blocks in front of Image 1 on the device need:%d blocks on DUT%d \n",
                        static_cast<int>(count(0, t.image1)), k);
        if (line[0] != '\0') {
          fail_with(o, dut, line);
          continue;
        }
      }
      const auto home = [&](u32 b) -> std::optional<u32> {
        if (ti && b < t.fs) {
          for (u32 i = 0; i < t.fs; ++i)
            if (code[i] == b) return i;
          return std::nullopt;
        }
        if (b < d && b < sit.img_blocks) return b;
        return std::nullopt;
      };
      const ffxtest::Plan p = ffxtest::plan_of(sit.g, sp, listed, k, home);
      if (!p.fail.empty()) {
        fail_with(o, dut, p.fail);
        continue;
      }
      for (u32 b = 0; b < d; ++b) {
        if (ti && b < t.fs) {
          o.map.push_back(code[b]);
          continue;
        }
        const auto it = p.repl.find(b);
        o.map.push_back(it != p.repl.end() ? it->second : b);
      }
      o.map.push_back(p.lower);
      o.map.push_back(p.upper);
      for (u32 b = sp.rba(); b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
    }
    return out;
  };
  r.page = [=](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const ffxtest::Spec sp = ffx_spec(sit, walk, codes, ti);
    if (block < sp.data()) return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    if (page != 0) return ffxtest::Bytes(sit.g.page_bytes(), 0xFF);
    const std::vector<u32> listed = scheme_list(sit, dut);
    const ffxtest::Plan p =
        ffxtest::plan_of(sit.g, sp, listed, static_cast<int>(host_socket(dut)), [](u32) { return std::nullopt; });
    return ffxtest::device_order(ffxtest::bmp_page(sit.g, sp, p, static_cast<int>(block - sp.data())), sit.g);
  };
  r.decode = [=](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    const ffxtest::Spec sp = ffx_spec(sit, walk, codes, ti);
    const ffxtest::Plan p =
        ffxtest::plan_of(sit.g, sp, scheme_list(sit, dut), static_cast<int>(host_socket(dut)), [](u32) { return std::nullopt; });
    const auto image = run_image_pages(sit);
    return ffxtest::decode(sit.g, sp, p, device, [&](u32 b, u32 pg) { return image(b, pg); });
  };
  return r;
}

}  // namespace conftest
