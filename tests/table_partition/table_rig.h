// The partition schemes with table pages as their tests drive them: a scheme on a geometry
// with its keys and the sockets' bad blocks through the scheme rig, its page data for one
// block and page, and one power-up's failure lines and reports (scheme_page_data.h).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "geometries.h"
#include "host_record.h"
#include "job.h"
#include "ops_rig.h"
#include "scheme_page_data.h"
#include "scheme_rig.h"

namespace tabletest {

using fixtures::Geometry;
using Features = std::map<std::string, sim::FeatureValue, std::less<>>;
using BadSets = std::array<std::vector<u32>, 4>;  // per DUT, ascending

inline sim::Job scheme_job(u32 id, const Geometry& g, u32 image_blocks, const BadSets& bad, const Features& keys) {
  sim::Job job = fixtures::make_job(g, image_blocks);
  job.special_features["Bad block handling type"] = id;
  for (const auto& [k, v] : keys) job.special_features[k] = v;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

using schemepages::expect_power_up;
using schemepages::page_data;
using schemepages::PageData;

inline std::vector<u8> slice(const std::vector<u8>& v, u32 at, u32 n) {
  return std::vector<u8>(v.begin() + at, v.begin() + at + n);
}

inline sim::SocketFail read_fail(int d) { return {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}; }

}  // namespace tabletest
