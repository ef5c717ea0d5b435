// What the tests of the file-system schemes with areas share: the page a scheme hands out
// for one socket, asked for as the engine asks.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "BadBlockMgr.h"
#include "geometries.h"

namespace areastest {

// Socket dut's page of image block blk as PageDataGet hands it out (a copy), with an image
// window of img_blocks blocks of 0x11 bytes; the page must be one of the scheme's own.
inline std::vector<u8> handed_page(BadBlockMgr& s, const fixtures::Geometry& g, u32 blk, u32 page, int dut,
                                   u32 img_blocks) {
  std::vector<u8> window(static_cast<std::size_t>(img_blocks) * g.pages_per_block * g.page_bytes(), 0x11);
  ImagePageInfo info{};
  info.beg_data_p = window.data();
  info.end_data_p = window.data() + window.size() - 1;
  info.num_blks = img_blocks;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  s.PageDataGet(blk, page, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  if (data[dut] == nullptr) return {};
  return std::vector<u8>(data[dut], data[dut] + g.page_bytes());
}

}  // namespace areastest
