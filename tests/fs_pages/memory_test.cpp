// Every host allocation of the four schemes' set-up (maps, generated pages, tables, copies of
// image pages) refused in turn: the set-up raises 553 "Out of memory" naming the scheme's
// file, and destroying the scheme gives back what it holds (the rig's end checks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs_pages_device.h"
#include "fs_pages_rig.h"
#include "scheme_rig.h"

namespace {

using fstest::Geometry;

struct MemoryRow {
  const char* name;
  u32 id;
  const char* file;
  const Geometry* g;
  u32 image;
  u32 allowed;
};

void PrintTo(const MemoryRow& r, std::ostream* os) { *os << r.name; }

const MemoryRow kRows[] = {
    {"samms", 16, "BBMgr_SamMS", &fixtures::kSmall512, 16, 112},
    {"cindral_one", 39, "BBMgr_Skip_CindralOne", &fixtures::kSmall512, 4, 10},
    {"hcc_effs", 166, "BBMgr_Skip_HCC_EFFS", &fixtures::kSmall2k, 4, 10},
    {"plexana_ubi", 250, "BBMgr_PLEXANA_UBI", &fixtures::kSmall2k, 13, 10},
};

sim::Job memory_job(const MemoryRow& row) {
  sim::Job job = fstest::scheme_job(row.id, *row.g, row.image, {});
  if (row.id == 250) {
    std::vector<u8> image =
        sim::Image::from_source(job.image, fixtures::nand_geometry(*row.g)).bytes();
    fspages::ubi::write_header(image, *row.g, {{0, 3, 1, 12, false}, {3, 3, 20, 8, true}});
    job.image = sim::ImageSource{};
    job.image.bytes = std::move(image);
  }
  return job;
}

class SetUpMemory : public ::testing::TestWithParam<MemoryRow> {};

TEST_P(SetUpMemory, EachRefusedAllocationRaises553) {
  const MemoryRow& row = GetParam();
  u32 needed = 0;
  {
    fwtest::SchemeRig rig(memory_job(row), *row.g);
    const u32 before = rig.host().memory().allocations;
    ASSERT_NE(rig.build(row.image, row.allowed), nullptr);
    needed = rig.host().memory().allocations - before;
  }
  ASSERT_GT(needed, 0u);
  for (u32 n = 1; n <= needed; ++n) {
    fwtest::SchemeRig rig(memory_job(row), *row.g);
    rig.host().fail_allocation(rig.host().memory().allocations + n);
    const auto e = fwtest::host_error_of([&] { rig.build(row.image, row.allowed); });
    ASSERT_TRUE(e) << "allocation " << n << " refused, and the set-up went on";
    EXPECT_EQ(e->code, 553u) << "allocation " << n << ": " << e->text();
    EXPECT_EQ(e->file, row.file) << "allocation " << n;
    EXPECT_EQ(e->message, "Out of memory") << "allocation " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SetUpMemory, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
