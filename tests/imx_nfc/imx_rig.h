// The i.MX NAND-controller table schemes as their tests drive them: jobs of a partition
// layout, the schemes with their files and table codes, the engine's table read of one
// power-up (page words from bytes, as the engine hands them over), and the host's lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "geometries.h"
#include "imx_nfc_device.h"
#include "job.h"
#include "scheme_rig.h"

namespace imxnfctest {

using fixtures::Geometry;
using Features = std::map<std::string, sim::FeatureValue, std::less<>>;
using BadSets = std::array<std::vector<u32>, 4>;

inline constexpr u32 kUnused = 0xFFFFFFFFu;

struct Part {
  u32 start;
  u32 end;
  u32 length;
};

struct Scheme {
  const char* label;
  u32 id;
  const char* file;
  imxtest::Code code;
  bool four_top = false;  // the i.MX25 form: four top blocks, the rest of the table blocks blank
};

inline const Scheme k220{"id220", 220, "BBMgr_GMPF_NFC_IMX35_BBT", imxtest::Code::reed_solomon};
inline const Scheme k234{"id234", 234, "BBMgr_MPF_MECC", imxtest::Code::mecc};
inline const Scheme k257{"id257", 257, "BBMgr_MPF_IECC", imxtest::Code::reed_solomon};
inline const Scheme k252{"id252", 252, "BBMgr_GMPF_NFC_IMX25_BBT", imxtest::Code::reed_solomon, true};

// The sixteen slots: the parts in the first ones, the others unused (Start and End
// 0xFFFFFFFF, so that they pass the key checks).
inline Features partition_keys(const std::vector<Part>& parts) {
  Features f;
  for (u32 p = 0; p < 16; ++p) {
    const Part k = p < parts.size() ? parts[p] : Part{kUnused, kUnused, 0};
    const std::string n = "QMP Partition " + std::to_string(p + 1);
    f[n + " Start"] = k.start;
    f[n + " End"] = k.end;
    f[n + " Length"] = k.length;
  }
  return f;
}

// The usual layout on a device of `blocks`: [1, 5] and [7, 11] with 3 data blocks, the
// table partition [blocks - 16, blocks - 1] with `table_length` selected blocks.
inline std::vector<Part> usual_parts(u32 blocks, u32 table_length = 2) {
  return {{1, 5, 3}, {7, 11, 3}, {blocks - 16, blocks - 1, table_length}};
}

inline sim::Job job_of(const Geometry& g, u32 id, const Features& keys, const BadSets& bad = {}) {
  sim::Job job = fixtures::make_job(g, g.blocks);
  job.special_features = keys;
  job.special_features["Bad block handling type"] = id;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

inline imxtest::PageForm form_of(const Scheme& s, const Geometry& g) {
  return {g.page_bytes(), g.main_bytes, g.bus_width, g.blocks, s.code};
}

// A page's bytes as the engine hands them to the table read: one 16-bit element per bus
// word (an 8-bit bus word in the low byte; a 16-bit word b[2k] << 8 | b[2k + 1]).
inline std::vector<u16> words_of(const std::vector<u8>& bytes, u32 bus_width) {
  std::vector<u16> w;
  if (bus_width == 8) {
    for (u8 b : bytes) w.push_back(b);
  } else {
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) w.push_back(static_cast<u16>(bytes[k] << 8 | bytes[k + 1]));
  }
  return w;
}

// The engine's table read of one power-up: page 0 of blocks dev - 4 .. dev - 1, each
// socket's page from `page_of(socket, block)`, then BB_GetBadBlockInfo into `table`.
// Answers BB_GetBadBlockInfo.
template <class PageOf>
bool table_read(BadBlockMgr& m, const Geometry& g, PageOf&& page_of, std::vector<u8>& table) {
  m.BB_InitialHandleBBMark();
  const int pages = m.BB_TableGetNumPages();
  for (int i = 0; i < pages; ++i) {
    int blk = -1, page = -1;
    if (m.BB_TableQueryPage(i, blk, page) == 0) break;
    std::array<std::vector<u16>, 4> words;
    u16* data[4];
    for (int s = 0; s < 4; ++s) {
      words[static_cast<std::size_t>(s)] = words_of(page_of(s, static_cast<u32>(blk)), g.bus_width);
      data[s] = words[static_cast<std::size_t>(s)].data();
    }
    if (m.BB_TableAnalyzeResult(i, data) == 0) break;
  }
  table.assign(g.blocks, 0);
  return m.BB_GetBadBlockInfo(table.data());
}

inline bool has_line(const sim::SimHost& host, const std::string& line) {
  const auto& log = host.event_log();
  return std::find(log.begin(), log.end(), line) != log.end();
}

inline std::string line_of(const char* format, int a, int b = 0, int c = 0) {
  char t[200];
  std::snprintf(t, sizeof t, format, a, b, c);
  return t;
}

}  // namespace imxnfctest
