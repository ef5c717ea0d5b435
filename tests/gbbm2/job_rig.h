// The jobs of tests/support/gbbm_job.h for the schemes of this group, with the bad-block
// sets and the expected failures their tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "gbbm_job.h"

namespace gbbm2test {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::Bytes;
using gbbmtest::DeviceJob;
using gbbmtest::DeviceView;
using gbbmtest::Features;
using gbbmtest::ImageView;
using gbbmtest::JobOptions;
using gbbmtest::scheme_job;
using gbbmtest::with_blocks;
using opstest::Mode;

// A 16-bit device of 512-word pages: the 1,024-word record with half its main and spare
// words.
inline Geometry x16_512_words() {
  Geometry g = fixtures::kX16Mid;
  g.main_bytes = 1024;
  g.spare_bytes = 32;
  return g;
}

// count blocks from block `from` upwards.
inline std::vector<u32> run_of(u32 from, u32 count) {
  std::vector<u32> b;
  for (u32 i = 0; i < count; ++i) b.push_back(from + i);
  return b;
}

// Two sets of blocks as one, ascending.
inline std::vector<u32> joined(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

using sim::test::failures_mismatch;

}  // namespace gbbm2test
