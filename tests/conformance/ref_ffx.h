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
#include "ref_monahans.h"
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

// The volume's shape for a case.
inline ffxtest::Shape ffx_shape(const Situation& sit, ffxtest::Walk walk, ffxtest::Codes codes, bool ti) {
  ffxtest::Shape sp = ffxtest::v3_shape(sit.g, sit.img_blocks);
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
    const ffxtest::Shape sp = ffx_shape(sit, walk, codes, ti);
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
    const ffxtest::Shape sp = ffx_shape(sit, walk, codes, ti);
    if (block < sp.data()) return sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    if (page != 0) return ffxtest::Bytes(sit.g.page_bytes(), 0xFF);
    const std::vector<u32> listed = scheme_list(sit, dut);
    const ffxtest::Plan p =
        ffxtest::plan_of(sit.g, sp, listed, static_cast<int>(host_socket(dut)), [](u32) { return std::nullopt; });
    return ffxtest::device_order(ffxtest::bmp_page(sit.g, sp, p, static_cast<int>(block - sp.data())), sit.g);
  };
  r.decode = [=](const Situation& sit, const Outcome&, int dut, const PageView& device) {
    const ffxtest::Shape sp = ffx_shape(sit, walk, codes, ti);
    const ffxtest::Plan p =
        ffxtest::plan_of(sit.g, sp, scheme_list(sit, dut), static_cast<int>(host_socket(dut)), [](u32) { return std::nullopt; });
    const auto image = run_image_pages(sit);
    return ffxtest::decode(sit.g, sp, p, device, [&](u32 b, u32 pg) { return image(b, pg); });
  };
  return r;
}

// The Monahans and FlashFX 4.1 composite (236): blocks 0 .. M - 1 by the NR-table rule of
// 108 (ref_monahans.h), which sees the bad blocks below M and those of its reserve, the
// device's last R blocks; blocks M .. D - R - 1 a FlashFX 4.1 volume in its own numbering
// (the composite's less M), whose block-map pages carry FF FF 8A 0C 13 0F BB BB from spare
// byte 0 of the device's page.
namespace mixref {

inline constexpr u32 kM = 6;
inline constexpr u8 kMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

inline u32 reserve(const Situation& sit) { return setting(sit, "MON: Number of Reserved blocks", kM - 1); }

// The Monahans scheme's situation: its bad blocks only.
inline Situation monahans_part(const Situation& sit) {
  Situation s = sit;
  const u32 end = sit.g.blocks - reserve(sit);
  for (auto& list : s.bad) {
    std::vector<u32> kept;
    for (u32 b : list)
      if (b < kM || b >= end) kept.push_back(b);
    list = kept;
  }
  return s;
}

inline ffxtest::Shape volume(const Situation& sit) {
  const u32 less = reserve(sit) + kM;
  ffxtest::Shape sp = ffxtest::v3_shape(sit.g, sit.img_blocks - less, sit.g.blocks - less);
  sp.codes = ffxtest::Codes::v41;
  return sp;
}

// The volume's bad blocks of socket d in its numbering, as its list holds them.
inline std::vector<u32> volume_list(const Situation& sit, int d) {
  const u32 end = sit.g.blocks - reserve(sit);
  std::vector<u32> list;
  for (u32 b : sit.bad[static_cast<std::size_t>(d)])
    if (b >= kM && b < end) list.push_back(b - kM);
  const u32 r = volume(sit).reserve;
  if (list.size() > r) list.resize(r);
  return list;
}

inline u32 volume_end(const Situation& sit) { return volume(sit).data() + 2 + kM; }

inline const nrref::Scheme kMonahans{false, nrref::Code::six_byte};

}  // namespace mixref

inline Reference mix_reference() {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [](const Situation& sit) {
    Outcome out;
    const u32 end = mixref::volume_end(sit);
    out.prog = out.read = std::min({sit.img_blocks, sit.g.blocks, end});
    framework_failures(sit, out);
    const Situation mon = mixref::monahans_part(sit);
    const u32 mon_prog = nrref::prog_of(mixref::kMonahans, mon);
    const ffxtest::Shape sp = mixref::volume(sit);
    const u32 m = mixref::kM;
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const nrref::Plan pm = nrref::plan_of(mixref::kMonahans, mon, d, mon_prog);
      if (!pm.fail.empty()) {
        fail_with(o, d, pm.fail);
        continue;
      }
      const std::vector<u32> vl = mixref::volume_list(sit, d);
      const int k = static_cast<int>(host_socket(d));
      // The volume's own failing rules, in its numbering: block 0 is the composite's M.
      std::string rule;
      for (u32 b : vl) {
        if (b == 0) rule = "Block 0 is bad on Skt" + std::to_string(k);
        else if (sit.rgb_size != 0 && b >= sit.rgb_start && b - sit.rgb_start < sit.rgb_size)
          rule = "Bad block in Required good block area on Skt" + std::to_string(k);
        if (!rule.empty()) break;
      }
      if (!rule.empty()) {
        fail_with(o, d, rule);
        continue;
      }
      const ffxtest::Plan pv = ffxtest::plan_of(sit.g, sp, vl, k, [](u32) { return std::nullopt; });
      if (!pv.fail.empty()) {
        fail_with(o, d, pv.fail);
        continue;
      }
      for (u32 b = 0; b < out.prog; ++b) {
        if (b < m) {
          u64 home = b;
          for (std::size_t j = 0; j < pm.list.size(); ++j)
            if (pm.list[j] == b) home = pm.repl[j];
          o.map.push_back(static_cast<u32>(home));
          continue;
        }
        const u32 v = b - m;
        u32 home = v;
        if (v == sp.data()) home = pv.lower;
        else if (v == sp.data() + 1) home = pv.upper;
        else if (pv.repl.count(v) != 0) home = pv.repl.at(v);
        o.map.push_back(home + m);
      }
      for (u32 b = sit.g.blocks - mixref::reserve(sit); b < sit.g.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b) == o.map.end()) o.own.insert(b);
      for (u32 b = sp.rba(); b < sp.blocks; ++b)
        if (std::find(o.map.begin(), o.map.end(), b + m) == o.map.end()) o.own.insert(b + m);
    }
    return out;
  };
  r.page = [](const Situation& sit, const sim::Image& image, int dut, u32 block, u32 page) {
    const u32 end = mixref::volume_end(sit);
    std::vector<u8> p = sim::test::image_page(image, fixtures::nand_geometry(sit.g), block, page);
    if (block == 0 && page + 1 == sit.g.pages_per_block) {
      const Situation mon = mixref::monahans_part(sit);
      return nrref::table_page(mixref::kMonahans, mon,
                               nrref::plan_of(mixref::kMonahans, mon, dut, nrref::prog_of(mixref::kMonahans, mon)), p);
    }
    if (page != 0 || block + 2 < end) return p;
    const ffxtest::Shape sp = mixref::volume(sit);
    const ffxtest::Plan pv = ffxtest::plan_of(sit.g, sp, mixref::volume_list(sit, dut), static_cast<int>(host_socket(dut)),
                                              [](u32) { return std::nullopt; });
    std::vector<u8> b = ffxtest::device_order(ffxtest::bmp_page(sit.g, sp, pv, static_cast<int>(block + 2 - end)), sit.g);
    std::copy(mixref::kMarker, mixref::kMarker + 8, b.begin() + sit.g.main_bytes);
    return b;
  };
  r.decode = [](const Situation& sit, const Outcome& want, int dut, const PageView& device) -> std::string {
    const Situation mon = mixref::monahans_part(sit);
    const std::string table = nr_table_reference(mixref::kMonahans, mixref::reserve(sit)).decode(mon, want, dut, device);
    if (!table.empty()) return "NR table: " + table;
    const ffxtest::Shape sp = mixref::volume(sit);
    const ffxtest::Plan pv = ffxtest::plan_of(sit.g, sp, mixref::volume_list(sit, dut), static_cast<int>(host_socket(dut)),
                                              [](u32) { return std::nullopt; });
    const auto image = run_image_pages(sit);
    const bool x16 = sit.g.bus_width == 16;
    const std::string v = ffxtest::decode(
        sit.g, sp, pv, [&](u32 b, u32 pg) { return device(b, pg); }, [&](u32 b, u32 pg) { return image(b, pg); }, mixref::kM,
        [&](ffxtest::Bytes& e) {
          for (u32 j = 0; j < 8; ++j) e[sit.g.main_bytes + (x16 ? j ^ 1 : j)] = mixref::kMarker[j];
        },
        mixref::volume_end(sit) - 2);
    return v.empty() ? "" : "FlashFX volume: " + v;
  };
  return r;
}

}  // namespace conftest
