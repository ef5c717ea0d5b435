// A scheme's page data for one block and page as the engine asks for it, and one power-up
// through the scheme rig checked against its failure lines and reports: for the tests of
// schemes that generate pages of their own.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "device_pages.h"
#include "geometries.h"
#include "host_record.h"
#include "job.h"
#include "ops_rig.h"
#include "scheme_rig.h"

namespace schemepages {

// One page as the scheme hands it out for programming: per socket its bytes (page_bytes),
// from the image window `window` (the image page at offset 0 of the window is block blk's
// page). Null pointers give an empty vector.
struct PageData {
  BadBlockMgr::DATA_MODE_E mode;
  std::array<const u8*, 4> data;
  std::array<std::vector<u8>, 4> bytes;
};

inline PageData page_data(BadBlockMgr& m, u32 blk, u32 page, std::vector<u8>& window) {
  ImagePageInfo info{};
  // An empty window: the scheme must not need the image for this page.
  info.beg_data_p = window.empty() ? nullptr : window.data();
  info.end_data_p = window.empty() ? nullptr : window.data() + window.size() - 1;
  info.data_offset_lo = static_cast<u32>((static_cast<u64>(blk) * m.m_pages_per_blk + page) * m.m_page_sz_bytes);
  PageData out{};
  u8* data[4] = {};
  m.PageDataGet(blk, page, out.mode, data, info);
  for (int s = 0; s < 4; ++s) {
    out.data[static_cast<std::size_t>(s)] = data[s];
    if (data[s] != nullptr) out.bytes[static_cast<std::size_t>(s)].assign(data[s], data[s] + m.m_page_sz_bytes);
  }
  return out;
}

// One power-up of the job's scheme through the scheme rig (`max` bad blocks allowed):
// BadBlocksReadNotify answers notify, and the failure reports are `reports`, each right
// after its line.
inline void expect_power_up(const sim::Job& job, const fixtures::Geometry& g, u32 image_blocks, bool notify,
                            const std::vector<std::string>& lines, const std::vector<sim::SocketFail>& reports,
                            u32 max = 20) {
  fwtest::SchemeRig rig(job, g);
  rig.build(image_blocks, max);
  sim::test::HostRecord record(rig.host());
  EXPECT_EQ(rig.power_up(), notify);
  ASSERT_EQ(rig.host().socket_fails().size(), reports.size()) << opstest::fails_text(rig.host().socket_fails());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_TRUE(sim::test::same_fail(rig.host().socket_fails()[i], reports[i])) << i;
    ASSERT_NE(record.line_before(i), nullptr);
    EXPECT_EQ(*record.line_before(i), lines[i]);
  }
}

}  // namespace schemepages
