// What the tests of the file-system page schemes share: a whole job of one scheme on four
// sockets with their bad blocks, and the views of a device page as its target reads it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fs_job.h"
#include "fs_pages_device.h"
#include "geometries.h"
#include "BadBlockMgr.h"
#include "ops_rig.h"
#include "scheme_rig.h"

namespace fstest {

// A device page as its target reads it: on a 16-bit device a little-endian target stores the
// less significant byte of each bus word first; the device view gives the more significant
// first. The same for a generated page whichever byte order the host uses.
inline std::vector<u8> target_page(const sim::Board& board, int dut, u32 block, u32 page) {
  const sim::NandPackage& dev = *board.socket(dut);
  const auto raw = dev.device_page(block, page);
  return fspages::target_view_of(dev.geometry().bus_width, {raw.begin(), raw.end()});
}

// A skip scheme's image on socket dut, as the device holds it: image block k (k < count) on
// map[k], every page the image's but page `generated` of image block 0 (the scheme's own,
// read by the test), and no block outside the map programmed. "" when all holds.
inline std::string image_on_map(opstest::OpsRig& r, const Geometry& g, bool byte_swap, int dut,
                                const std::vector<u32>& map, u32 count, u32 generated) {
  const auto page_of = [&](u32 block, u32 page) {
    if (block == 0 && page == generated) {
      const auto raw = r.board().socket(dut)->device_page(map[0], page);
      return std::vector<u8>(raw.begin(), raw.end());
    }
    return device_image_page(r, g, byte_swap, block, page);
  };
  const std::string e = sim::test::device_mismatch(r.board(), dut, page_of, map, 0, count);
  return e.empty() ? programmed_outside(r.board(), dut, g.blocks, map) : e;
}

// A job's device, byte order and drive mode, as rows of a table.
struct DeviceRow {
  const char* name;
  const Geometry* g;
  bool byte_swap;
  opstest::Mode mode;
};

inline void PrintTo(const DeviceRow& r, std::ostream* os) { *os << r.name; }

// The bad blocks of the report sequence of big_device_scheme: block 70,000 on socket 0,
// four blocks on socket 1 (one more than the 3 allowed), none on the others.
inline const std::vector<u32> kBigDeviceLists[4] = {{70000}, {14, 16, 18, 19}, {}, {}};

// The rig's scheme built for a device of 80,000 blocks with 3 bad blocks allowed and taken
// through one report sequence of kBigDeviceLists; stop receives BadBlocksReadNotify's answer.
// The caller destroys it (DeleteObj).
inline BadBlockMgr* big_device_scheme(fwtest::SchemeRig& rig, u32 image_blocks, bool& stop) {
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(image_blocks, 3);
  p.dev_blocks = 80000;
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  if (s == nullptr) return nullptr;
  s->Initialize();
  s->NewDevicesNotify();
  for (u32 b : kBigDeviceLists[1]) s->ReportBadBlock(0x2, b);
  s->ReportBadBlock(0x1, kBigDeviceLists[0][0]);
  stop = s->BadBlocksReadNotify();
  return s;
}

// Socket dut's page data of an image page the scheme generates, as the target reads it.
inline std::vector<u8> generated_page(BadBlockMgr& s, const Geometry& g, int dut, u32 block, u32 page) {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  ImagePageInfo info{};
  s.PageDataGet(block, page, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  if (data[dut] == nullptr) return {};
  return fspages::target_view(g, {data[dut], data[dut] + g.page_bytes()});
}

}  // namespace fstest
