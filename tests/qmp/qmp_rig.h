// The QMP partition schemes as their tests drive them: each scheme with the geometry and
// keys its tests use, jobs of a partition layout, the report sequence of a power-up with
// any bad blocks, and the XOR-remapped numbering written from its definition.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "geometries.h"
#include "job.h"

namespace qmptest {

using fixtures::Geometry;
using Features = std::map<std::string, sim::FeatureValue, std::less<>>;
using BadSets = std::array<std::vector<u32>, 4>;  // per DUT, ascending

inline constexpr u32 kUnused = 0xFFFFFFFFu;
inline constexpr u32 kNone = 0xFFFFFFFFu;
// A reserve index carried past its partition's End: no home, read as erased.
inline constexpr u32 kErased = 0xFFFFFFFEu;

// A partition slot's keys.
struct Part {
  u32 start;
  u32 end;
  u32 length;
};

enum class Keys {
  qmp16,  // "QMP Partition 1 Start" to "QMP Partition 16 Length"
  imp16,  // "IMP Partition 1 Start" to "IMP Partition 16 Length"
  from0,  // "QMP Max Partitions" slots, "QMP Partition 0 Start" on, behind "QMP Data Offset"
};

struct QmpScheme {
  const char* label;
  u32 id;
  const char* file;         // the source file its errors name
  const Geometry* g;        // the geometry of its jobs here
  Keys keys;
  const char* short_line;   // the line of a partition short of blocks
  u32 header_blocks = 0;    // from0: the image header's blocks in its jobs
  bool block_for_block0 = false;  // partition 0 block for block, block 7 required good
  bool xor_remapped = false;      // keys and image in the XOR-remapped numbering
};

inline constexpr const char* kSkt = "Not enough blocks in partition %d on SKT %d \n";
inline constexpr const char* kDut = "Not enough blocks in partition %d on DUT%d \n";

inline const std::vector<QmpScheme>& schemes() {
  using namespace fixtures;
  static const std::vector<QmpScheme> all = {
      {"id26_qualcomm", 26, "BBMgr_QualcommMPF", &kX16Small, Keys::qmp16, kSkt},
      {"id116_generic", 116, "BBMgr_GenericMPF", &kX16Small, Keys::qmp16, kDut},
      {"id114_xloader", 114, "BBMgr_GenericMPF", &kSmall512, Keys::qmp16, kDut},
      {"id115_v21", 115, "BBMgr_QualcommMPF_21", &kSmall512, Keys::from0, kDut, 1},
      {"id105_marvell", 105, "BBMgr_Marvell", &kSmall512, Keys::qmp16, kDut},
      {"id129_nfc", 129, "BBMgr_GenericMPF", &kSmall2k, Keys::qmp16, kDut},
      {"id136_infinion", 136, "BBMgr_InfinionMPF", &kX16Mid, Keys::imp16, kDut},
      {"id153_mlc", 153, "BBMgr_SkipMPF_MLC", &kX16Small, Keys::qmp16, kDut},
      {"id86_broadcom", 86, "BBMgr_VQ318_Broadcom", &kBuild512, Keys::qmp16, kDut, 0, false, true},
      {"id190_pellucor", 190, "BBMgr_PellucorMPF", &kSmall512, Keys::qmp16, kDut},
      {"id217_omap", 217, "BBMgr_Skip_MPF_OMAP", &kX16Small, Keys::qmp16, kSkt},
      {"id219_special_mark", 219, "BBMgr_QualcommMPF", &kSmall512, Keys::qmp16, kSkt},
      {"id182_zinterra", 182, "BBMgr_ZT_V735_04", &kX16Small, Keys::from0, kDut, 2, true},
      {"id221_pellucor_v2", 221, "BBMgr_PellucorMPF_V2", &kX16Small, Keys::qmp16, kDut},
      {"id231_brcm", 231, "BBMgr_QualcommMPF", &kSmall512, Keys::qmp16, kSkt},
  };
  return all;
}

inline const QmpScheme& scheme(u32 id) {
  for (const QmpScheme& s : schemes())
    if (s.id == id) return s;
  std::abort();
}

inline void PrintTo(const QmpScheme& s, std::ostream* os) { *os << s.label; }

// The key of slot p ("Start", "End" or "Length").
inline std::string key(const QmpScheme& s, u32 p, const char* what) {
  const u32 n = s.keys == Keys::from0 ? p : p + 1;
  return std::string(s.keys == Keys::imp16 ? "IMP" : "QMP") + " Partition " + std::to_string(n) + " " + what;
}

// A block of the geometry in bus words, main and spare: the unit of "QMP Data Offset".
inline u32 block_words(const Geometry& g) { return g.pages_per_block * (g.main_words() + g.spare_words()); }

// The keys of a layout: the slots given, the others of the 16 unused; from0: as many slots
// as given, and the scheme's header.
inline Features partition_keys(const QmpScheme& s, std::vector<Part> parts) {
  Features f;
  if (s.keys == Keys::from0) {
    f["QMP Max Partitions"] = static_cast<u32>(parts.size());
    f["QMP Data Offset"] = s.header_blocks * block_words(*s.g);
  } else {
    parts.resize(16, Part{kUnused, 0, 0});
  }
  for (u32 p = 0; p < parts.size(); ++p) {
    f[key(s, p, "Start")] = parts[p].start;
    f[key(s, p, "End")] = parts[p].end;
    f[key(s, p, "Length")] = parts[p].length;
  }
  return f;
}

// A job of the scheme on its geometry: four sockets with their bad blocks, an image of
// image_blocks blocks, the layout's keys.
inline sim::Job scheme_job(const QmpScheme& s, const std::vector<Part>& parts, u32 image_blocks, const BadSets& bad = {}) {
  sim::Job job = fixtures::make_job(*s.g, image_blocks);
  job.special_features["Bad block handling type"] = s.id;
  job.special_features["BB: max allowed"] = 20u;
  for (const auto& [k, v] : partition_keys(s, parts)) job.special_features[k] = v;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

// The job of scheme id on geometry g (null: the scheme's own) with further keys.
inline sim::Job job_on(u32 id, const Geometry* g, const std::vector<Part>& parts, const Features& keys = {}) {
  QmpScheme s = scheme(id);
  if (g != nullptr) s.g = g;
  sim::Job job = scheme_job(s, parts, 4);
  for (const auto& [k, v] : keys) job.special_features[k] = v;
  return job;
}

// One power-up's report sequence with these bad blocks, in the engine's order; answers
// BadBlocksReadNotify.
inline bool report(BadBlockMgr& m, const BadSets& bad) {
  m.BB_InitialHandleBBMark();
  m.NewDevicesNotify();
  std::vector<u8> table(m.m_dev_blocks, 0);
  for (int d = 0; d < 4; ++d)
    for (u32 b : bad[static_cast<std::size_t>(d)]) table[b] = static_cast<u8>(table[b] | 1u << d);
  for (u32 b = 0; b < table.size(); ++b)
    if (table[b] != 0) m.ReportBadBlock(table[b], b);
  m.ReportBackBadBlock(table.data());
  m.PostBadBlockInfo();
  return m.BadBlocksReadNotify();
}

// Every block's translation on the four sockets, as BlockNumTranslate gives it.
inline std::array<std::vector<u32>, 4> translations(BadBlockMgr& m) {
  std::array<std::vector<u32>, 4> out;
  for (u32 b = 0; b < m.m_dev_blocks; ++b) {
    u32 phys[4] = {b, b, b, b};
    m.BlockNumTranslate(b, phys);
    for (int d = 0; d < 4; ++d) out[static_cast<std::size_t>(d)].push_back(phys[d]);
  }
  return out;
}

// The XOR-remapped numbering: S main bytes a block, M = S x blocks; the offset 0x18000000
// up to 128 MiB, 0x10000000 up to 256 MiB, else 0; a device block's remapped number is
// ((d x S) XOR 0x1FC00000 - offset) / S, a remapped position's device block
// ((x x S + offset) XOR 0x1FC00000) / S.
struct XorNumbering {
  u64 s;
  u64 offset;

  explicit XorNumbering(const Geometry& g) : s(static_cast<u64>(g.main_bytes) * g.pages_per_block) {
    const u64 m = s * g.blocks;
    offset = m <= 0x8000000u ? 0x18000000u : m <= 0x10000000u ? 0x10000000u : 0;
  }
  u32 device(u32 x) const { return static_cast<u32>(((x * s + offset) ^ 0x1FC00000u) / s); }
  u32 remapped(u32 d) const { return static_cast<u32>(((d * s ^ 0x1FC00000u) - offset) / s); }
};

inline std::string line(const char* format, int a, int b) {
  char text[120];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace qmptest
