// The partition schemes with two-bit tables as their tests drive them: jobs of a QMP
// partition layout on a geometry (a fixture's, or one with another block count), and a
// scheme's page data for one block and page.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "device_pages.h"
#include "geometries.h"
#include "host_record.h"
#include "job.h"
#include "ops_rig.h"
#include "scheme_page_data.h"
#include "scheme_rig.h"
#include "stdnand.h"

namespace bbttest {

using fixtures::Geometry;
using Features = std::map<std::string, sim::FeatureValue, std::less<>>;
using BadSets = std::array<std::vector<u32>, 4>;  // per DUT, ascending

inline constexpr u32 kUnused = 0xFFFFFFFFu;

struct Part {
  u32 start;
  u32 end;
  u32 length;
};

// A fixture geometry with another number of blocks.
inline Geometry with_blocks(const Geometry& g, u32 blocks) {
  Geometry out = g;
  out.blocks = blocks;
  return out;
}

// The 16 slots "QMP Partition 1 Start" .. "QMP Partition 16 Length": the parts given, the
// others unused.
inline Features qmp_keys(std::vector<Part> parts) {
  Features f;
  parts.resize(16, Part{kUnused, 0, 0});
  for (u32 p = 0; p < 16; ++p) {
    const std::string n = "QMP Partition " + std::to_string(p + 1);
    f[n + " Start"] = parts[p].start;
    f[n + " End"] = parts[p].end;
    f[n + " Length"] = parts[p].length;
  }
  return f;
}

// Scheme id on geometry g with the layout, an image of image_blocks blocks, the sockets' bad
// blocks and further keys.
inline sim::Job scheme_job(u32 id, const Geometry& g, const std::vector<Part>& parts, u32 image_blocks,
                           const BadSets& bad = {}, const Features& extra = {}) {
  sim::Job job = fixtures::make_job(g, image_blocks);
  job.special_features["Bad block handling type"] = id;
  job.special_features["BB: max allowed"] = 20u;
  for (const auto& [k, v] : qmp_keys(parts)) job.special_features[k] = v;
  for (const auto& [k, v] : extra) job.special_features[k] = v;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

using schemepages::page_data;
using schemepages::PageData;

// Bytes [at, at + n) of a page.
inline std::vector<u8> slice(const std::vector<u8>& v, u32 at, u32 n) {
  return std::vector<u8>(v.begin() + at, v.begin() + at + n);
}

inline bool listed(const std::vector<u32>& bad, u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// Data block i of a partition on a socket: the i-th good block from its Start.
inline u32 home_of(const std::vector<u32>& bad, const Part& p, u32 i) {
  for (u32 b = p.start;; ++b) {
    if (listed(bad, b)) continue;
    if (i-- == 0) return b;
  }
}

using schemepages::expect_power_up;

// The lists a power-up of the engine left in its scheme, per DUT.
inline BadSets scheme_lists(opstest::OpsRig& r) {
  BadBlockMgr& m = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  BadSets out;
  for (int d = 0; d < 4; ++d)
    for (u32 i = 0; i < m.m_bad_blk_listed[d]; ++i) out[static_cast<std::size_t>(d)].push_back(m.m_bad_blk_table_p[d][i].blk_num);
  return out;
}

}  // namespace bbttest
