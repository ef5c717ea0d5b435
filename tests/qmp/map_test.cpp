// The QMP schemes' maps, rule by rule: the skip walk inside a partition and its reserve,
// the v2.1 header blocks, the whole-list walk and the block-for-block partition of the
// Zinterra scheme with its required good block 7, the XOR-remapped numbering, and the
// failures: a short partition fails its socket once per partition, the host's "stop" ends
// the power-up, a socket whose data would leave its partition fails.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BBMgr_VQ318_Broadcom.h"
#include "host_record.h"
#include "ops_rig.h"
#include "qmp_rig.h"
#include "scheme_rig.h"

namespace {

using namespace qmptest;
using fwtest::host_error_of;
using fwtest::SchemeRig;

constexpr int kDut = 2;  // the socket that carries a row's bad blocks

struct MapRow {
  const char* label;
  u32 id;
  std::vector<Part> parts;
  std::vector<u32> bad;   // on DUT 2
  u32 first;              // image blocks [first, first + want.size()) ...
  std::vector<u32> want;  // ... translate to these blocks on DUT 2 (kNone: no block)
  u32 header_blocks = ~0u;  // v2.1: the header's blocks when not the scheme's
};

void PrintTo(const MapRow& r, std::ostream* os) { *os << r.label; }

const MapRow kMaps[] = {
    // Image block Start + j on the j-th good block from Start, the reserve's too as far as End.
    {"bad_below_start_do_not_count", 26, {{10, 19, 5}}, {5, 8}, 10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    {"run_at_start_skipped_as_a_whole", 116, {{10, 19, 5}}, {10, 11, 12}, 10, {13, 14, 15, 16, 17, 18, 19, kErased, kErased, kErased}},
    {"reserve_walk_skips_a_bad_block_behind_end", 190, {{10, 19, 5}}, {12, 20}, 10, {10, 11, 13, 14, 15, 16, 17, 18, 19, kErased}},
    // A reserve index the walk carries past End has no home: it reads as erased, also where
    // the walk leaves the device.
    {"reserve_walk_of_the_last_partition", 217, {{118, 127, 5}}, {120, 121}, 118,
     {118, 119, 122, 123, 124, 125, 126, 127, kErased, kErased}},
    {"outside_every_partition_no_block", 136, {{10, 19, 5}}, {}, 8, {kNone, kNone, 10, 11}},
    // v2.1: the header's image blocks lie on the blocks just below Start, unchecked; the data
    // walks from Start.
    {"header_below_start", 115, {{5, 12, 5}}, {4, 5, 9}, 5, {4, 6, 7, 8, 10, 11, 12, kErased}},
    {"header_below_block_0", 115, {{1, 8, 4}}, {}, 1, {kNone, 0, 1, 2, 3, 4, 5, 6}, 2},
    // The whole-list walk starts at Start - DOB and skips every bad block it meets there.
    {"whole_list_walk", 182, {{0, 8, 5}, {12, 19, 4}}, {10, 13}, 12, {11, 12, 14, 15, 16, 17, 18, 19}},
    // Partition 0 block for block from Start to End - 1, a bad block's data left out.
    {"block_for_block", 182, {{0, 8, 8}}, {3}, 0, {0, 1, 2, kNone, 4, 5, 6, 7, kNone}, 0},
    {"block_for_block_behind_the_header", 182, {{1, 8, 5}}, {4}, 1, {kNone, 0, 1, 2, 3, kNone, 5, kNone}, 2},
};

class Map : public ::testing::TestWithParam<MapRow> {};

TEST_P(Map, TranslatesByItsRule) {
  const MapRow& row = GetParam();
  QmpScheme s = scheme(row.id);
  if (row.header_blocks != ~0u) s.header_blocks = row.header_blocks;
  SchemeRig rig(scheme_job(s, row.parts, 4), *s.g);
  BadBlockMgr* m = rig.build(s.g->blocks, 20);
  ASSERT_NE(m, nullptr);
  BadSets bad;
  bad[kDut] = row.bad;
  report(*m, bad);
  const auto maps = translations(*m);
  for (u32 i = 0; i < row.want.size(); ++i) {
    EXPECT_EQ(maps[kDut][row.first + i], row.want[i]) << "image block " << row.first + i;
  }
}

INSTANTIATE_TEST_SUITE_P(Qmp, Map, ::testing::ValuesIn(kMaps), [](const auto& info) { return std::string(info.param.label); });

// ---- Failures of sockets ----

struct FailRow {
  const char* label;
  u32 id;
  std::vector<Part> parts;
  BadSets bad;
  std::vector<std::pair<int, std::string>> fails;  // DUT and the line before its report, in order
};

void PrintTo(const FailRow& r, std::ostream* os) { *os << r.label; }

const FailRow kFails[] = {
    // Bad blocks exactly the reserve pass; one more fails that socket alone, named by the
    // partition's index and the host's socket number.
    {"reserve_exactly_filled", 26, {{2, 9, 5}}, {{{2, 5, 9}, {}, {}, {}}}, {}},
    {"one_more_than_the_reserve", 26, {{2, 9, 5}}, {{{2, 5, 6, 9}, {}, {}, {}}},
     {{0, "Not enough blocks in partition 0 on SKT 4 \n"}}},
    {"dut_text", 116, {{2, 9, 5}, {12, 17, 4}}, {{{}, {}, {12, 13, 15}, {}}},
     {{2, "Not enough blocks in partition 1 on DUT2 \n"}}},
    // Once per partition, in socket order; the framework's own failure comes first.
    {"once_per_partition", 190, {{2, 9, 5}, {12, 17, 4}}, {{{}, {2, 3, 4, 5, 12, 13, 14}, {}, {}}},
     {{1, "Not enough blocks in partition 0 on DUT3 \n"}, {1, "Not enough blocks in partition 1 on DUT3 \n"}}},
    {"after_the_framework", 221, {{2, 9, 5}}, {{{}, {}, {}, {0, 2, 3, 4, 5}}},
     {{3, "Block 0 is bad on Skt1"}, {3, "Not enough blocks in partition 0 on DUT1 \n"}}},
    {"v21_named_from_0", 115, {{2, 9, 5}, {12, 17, 4}}, {{{12, 13, 15}, {}, {}, {}}},
     {{0, "Not enough blocks in partition 1 on DUT4 \n"}}},
    // Block 7 must be good: one line and one report for every partition from the second on.
    {"block_7_once_per_partition", 182, {{0, 6, 4}, {9, 17, 4}, {20, 30, 4}}, {{{}, {}, {7}, {}}},
     {{2, "Block#7 is bad on DUT2 \n"}, {2, "Block#7 is bad on DUT2 \n"}}},
    // The whole-list walk: bad blocks in front of Start move the data; a socket whose data
    // would then leave the partition fails, though its reserve holds the partition's bad
    // blocks.
    {"data_pushed_behind_end", 182, {{0, 6, 4}, {12, 17, 4}}, {{{}, {10, 13, 14}, {}, {}}},
     {{1, "Not enough blocks in partition 1 on DUT3 \n"}}},
    {"data_pushed_to_end", 182, {{0, 6, 4}, {12, 17, 4}}, {{{}, {10, 13}, {}, {}}}, {}},
    {"remapped", 86, {{2, 9, 5}}, {{{}, {}, {}, {}}}, {}},
};

class Failure : public ::testing::TestWithParam<FailRow> {};

TEST_P(Failure, FailsTheRowsSocketsAfterTheirLines) {
  const FailRow& row = GetParam();
  const QmpScheme& s = scheme(row.id);
  SchemeRig rig(scheme_job(s, row.parts, 4), *s.g);
  BadBlockMgr* m = rig.build(s.g->blocks, 20);
  ASSERT_NE(m, nullptr);
  sim::test::HostRecord record(rig.host());
  EXPECT_FALSE(report(*m, row.bad));
  const auto& fails = rig.host().socket_fails();
  ASSERT_EQ(fails.size(), row.fails.size()) << opstest::fails_text(fails);
  for (std::size_t i = 0; i < fails.size(); ++i) {
    const int d = row.fails[i].first;
    EXPECT_TRUE(sim::test::same_fail(fails[i], {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}))
        << opstest::fail_text(fails[i]);
    ASSERT_NE(record.line_before(i), nullptr);
    EXPECT_EQ(*record.line_before(i), row.fails[i].second);
  }
}

INSTANTIATE_TEST_SUITE_P(Qmp, Failure, ::testing::ValuesIn(kFails), [](const auto& info) { return std::string(info.param.label); });

// A used partition whose End is 0xFFFFFFFF passes the set-up and stops the first power-up
// at its assertion; so does a Start of 2^31 or more where set-up does not check Start.
TEST(Assertion, EndOrStartOutsideTheDeviceStopsThePowerUp) {
  struct Row {
    u32 id;
    Part fourth;
    const char* message;
  };
  const Row rows[] = {
      {26, {30, 0xFFFFFFFFu, 5}, "assert failed: endPart<m_dev_blocks"},
      {116, {30, 0xFFFFFFFFu, 5}, "assert failed: endPart<m_dev_blocks"},
      {115, {30, 0xFFFFFFFFu, 5}, "assert failed: endPart<m_dev_blocks"},
      {86, {30, 0xFFFFFFFFu, 5}, "assert failed: endPart<m_dev_blocks"},
      {190, {0x80000000u, 25, 0}, "assert failed: logBlock>=0"},
  };
  for (const Row& row : rows) {
    const QmpScheme& s = scheme(row.id);
    SCOPED_TRACE(s.label);
    SchemeRig rig(scheme_job(s, {{2, 9, 5}, {12, 17, 4}, {20, 27, 5}, row.fourth}, 4), *s.g);
    BadBlockMgr* m = rig.build(s.g->blocks, 20);
    ASSERT_NE(m, nullptr);
    const auto e = host_error_of([&] { report(*m, {}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->file, s.file);
    EXPECT_EQ(e->message, row.message);
  }
}

// The host's "stop" to a scheme's failure report ends the power-up with the engine's error,
// and nothing more is reported; the job with stop_on_fail stops at power-up.
class Stop : public ::testing::TestWithParam<QmpScheme> {};

TEST_P(Stop, AStopAnswerEndsThePowerUp) {
  const QmpScheme& s = GetParam();
  // DUT 1 one block short in the second partition (for the Zinterra scheme also block 7 bad),
  // DUT 2 in the third.
  BadSets bad = {{{}, {12, 13, 14}, {20, 21, 22, 23, 24, 25, 26, 27, 28}, {}}};
  if (s.id == 182) bad[1].insert(bad[1].begin(), 7);
  const std::vector<Part> parts = {{0, 6, 4}, {12, 17, 4}, {20, 127, 100}};
  for (const bool job_level : {false, true}) {
    SCOPED_TRACE(job_level ? "a whole job" : "the scheme alone");
    BadSets dev_bad = bad;
    if (s.xor_remapped) {
      const XorNumbering x(*s.g);
      for (auto& list : dev_bad) {
        for (u32& b : list) b = x.device(b);
        std::sort(list.begin(), list.end());
      }
    }
    sim::Job job = scheme_job(s, parts, 4, dev_bad);
    job.stop_on_fail = true;
    if (job_level) {
      fixtures::apply_records(*s.g);
      opstest::OpsRig r(job, 4);
      const auto e = opstest::host_error_of([&] { r.power_up(); });
      ASSERT_TRUE(e) << "the power-up went on after the host's stop";
      EXPECT_EQ(e->code, 553u);
      EXPECT_EQ(e->message, "unexpected number or position of bad blocks see eventlog");
      EXPECT_EQ(r.host().socket_fails().size(), 1u) << opstest::fails_text(r.host().socket_fails());
    } else {
      SchemeRig rig(job, *s.g);
      BadBlockMgr* m = rig.build(s.g->blocks, 20);
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(report(*m, dev_bad));
      ASSERT_EQ(rig.host().socket_fails().size(), 1u) << opstest::fails_text(rig.host().socket_fails());
      EXPECT_EQ(rig.host().socket_fails()[0].duts, 1u << 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Qmp, Stop, ::testing::ValuesIn(schemes()), [](const auto& info) { return std::string(info.param.label); });

// ---- The XOR-remapped numbering ----

struct XorDevice {
  const char* label;
  u32 bus_width;
  u32 main_words;
  u32 blocks;
  u32 offset;                              // the numbering's offset
  std::vector<std::pair<u32, u32>> remapped;  // device block -> remapped number
};

// A 1,024-block device of 128 KiB main area per block (offset 0x18000000): device block 0
// is remapped 992, block 5 is 997; a 1 GiB device of 256 KiB blocks (offset 0): XOR 0x7F0,
// and remapped positions from 2048 on (2048 x 256 KiB = 0x20000000) lie beyond the window
// that the remapping covers, so a partition there is refused.
TEST(XorRemapping, PartitionsInTheRemappedNumbering) {
  const XorDevice devices[] = {
      {"1024_blocks_of_128k", 8, 2048, 1024, 0x18000000u, {{0, 992}, {5, 997}, {15, 1007}}},
      {"1_gib", 16, 2048, 4096, 0u, {{0, 0x7F0}, {1, 0x7F1}, {15, 0x7FF}}},
  };
  for (const XorDevice& dev : devices) {
    SCOPED_TRACE(dev.label);
    const QmpScheme& s = scheme(86);
    const auto build = [&](SchemeRig& rig) {
      BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(dev.blocks, 20);
      p.dev_blocks = dev.blocks;
      p.data_width = static_cast<u8>(dev.bus_width);
      p.page_size = dev.main_words;
      p.spare_sz_words = dev.main_words / 32;
      p.pages_per_blk = 64;
      return BadBlockMgr::Construct(&p, nullptr);
    };
    // The partition from the remapped number of device block 0.
    const u32 p1 = dev.remapped[0].second;
    SchemeRig rig(scheme_job(s, {{p1, p1 + 15, 10}}, 4), *s.g);
    rtos::debug_clear();
    BadBlockMgr* m = build(rig);
    const auto e = host_error_of([&] { m->Initialize(); });
    ASSERT_FALSE(e) << e->text();
    auto* x = dynamic_cast<BBMgr_VQ318_Broadcom*>(m);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->m_dwStartOffset, dev.offset);
    char debug[80];
    std::snprintf(debug, sizeof debug, "m_dev_blocks = %u, m_dwStartOffset = 0x%4X\n", dev.blocks, dev.offset);
    EXPECT_NE(rtos::debug_output().find(debug), std::string::npos);
    // Device block 0 bad on DUT 2: it counts in the partition that holds its remapped number,
    // and the partition's first image block goes to the next good position there.
    BadSets bad;
    bad[kDut] = {0};
    report(*m, bad);
    EXPECT_EQ(x->m_dwBadBlksInPartition[kDut][0], 1u);
    EXPECT_EQ(x->m_dwBadBlksInPartition[0][0], 0u);
    for (const auto& [device_block, remapped] : dev.remapped) {
      u32 phys[4] = {};
      m->BlockNumTranslate(remapped, phys);
      EXPECT_EQ(phys[0], device_block) << "remapped " << remapped;
    }
    u32 phys[4] = {};
    m->BlockNumTranslate(p1, phys);
    EXPECT_EQ(phys[kDut], 1u) << "the next good position: device block 1";
    m->DeleteObj();

    if (dev.offset == 0) {
      SchemeRig beyond(scheme_job(s, {{p1, p1 + 15, 10}, {2048, 2063, 10}}, 4), *s.g);
      BadBlockMgr* b = build(beyond);
      const auto refused = host_error_of([&] { b->Initialize(); });
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->code, 552u);
      EXPECT_EQ(refused->message, "QMP Partition 2 Start 2048: remapped blocks 2048 to 2063 do not all lie on the device");
      b->DeleteObj();
    }
  }
}

}  // namespace
