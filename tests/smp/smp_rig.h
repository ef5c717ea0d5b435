// The SMP partition schemes and the other partition schemes of their family as their tests
// drive them: jobs of one scheme with its keys and each socket's bad blocks, and the SMP
// keys written as pages from layouts in blocks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "geometries.h"
#include "job.h"

namespace smptest {

using fixtures::Geometry;
using Features = std::map<std::string, sim::FeatureValue, std::less<>>;
using BadSets = std::array<std::vector<u32>, 4>;  // per DUT, ascending

inline constexpr u32 kNone = 0xFFFFFFFFu;
// A reserve index carried past its partition's End: no home, read as erased.
inline constexpr u32 kErased = 0xFFFFFFFEu;

// An SMP partition in blocks.
struct Blocks {
  u32 start;
  u32 end;
  u32 length;
};

// The SMP keys of a layout in blocks, in pages as the job gives them: Start one page into
// its block and End on its block's last page (both round down to their blocks), Length one
// page more than its whole blocks but one (rounds up).
inline Features smp_keys(const Geometry& g, const std::vector<Blocks>& parts) {
  const u32 ppb = g.pages_per_block;
  Features f;
  f["SMP Partition Number"] = static_cast<u32>(parts.size());
  for (u32 p = 0; p < parts.size(); ++p) {
    const std::string n = "SMP Partition " + std::to_string(p + 1);
    f[n + " Start"] = parts[p].start * ppb + 1;
    f[n + " End"] = parts[p].end * ppb + ppb - 1;
    f[n + " Length"] = parts[p].length == 0 ? 0u : (parts[p].length - 1) * ppb + 1;
  }
  return f;
}

// Features laid over others.
inline Features with(Features base, const Features& more) {
  for (const auto& [k, v] : more) base[k] = v;
  return base;
}

// A job of scheme id on geometry g: four sockets with their bad blocks, an image of
// image_blocks generated blocks, "BB: max allowed" 20 and the scheme's features.
inline sim::Job scheme_job(u32 id, const Geometry& g, const Features& features, const BadSets& bad = {},
                           u32 image_blocks = 4) {
  sim::Job job = fixtures::make_job(g, image_blocks);
  job.special_features["Bad block handling type"] = id;
  job.special_features["BB: max allowed"] = 20u;
  for (const auto& [k, v] : features) job.special_features[k] = v;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

inline std::string line(const char* format, int a, int b = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The n-th block from `from` on (counted from 0) that is not in `bad`.
inline u64 nth_good(const std::vector<u32>& bad, u64 from, u64 n) {
  for (u64 b = from;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (n-- == 0) return b;
  }
}

}  // namespace smptest
