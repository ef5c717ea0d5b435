// What single QMP schemes add to the model, read back from the devices where they write:
// the partial last blocks of the Pellucor V2 scheme, the blank pages the MLC scheme leaves
// unprogrammed; and what every scheme owes its memory: a failed allocation stops the set-up
// with its error and keeps nothing, and an object that never ran its set-up gives back
// only what it took.
#include <algorithm>
#include <string>
#include <vector>

#include "image.h"
#include "ops_rig.h"
#include "qmp_rig.h"
#include "scheme_rig.h"
#include "stdnand.h"

namespace {

using namespace qmptest;
using fwtest::host_error_of;
using fwtest::SchemeRig;

// ---- Partial last blocks ----

// 64 pages a block. Partitions 5 to 7 may end inside their last data block: partition 5's
// 150 valid pages leave pages 0 to 22 of its third data block (page 22 still written);
// partition 6's count lies below its first block's pages and wraps, so nothing is left
// out; partition 7 has no data, so the block in front of it (partition 6's last) keeps all
// its pages whatever its count.
TEST(PartialLastBlock, PagesBehindTheValidCountStayErasedAndReadAsErased) {
  const QmpScheme& s = scheme(221);
  const Geometry& g = fixtures::kX16Mid;
  const std::vector<Part> parts = {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {9, 12, 3}, {13, 14, 2}, {15, 30, 0}};
  QmpScheme on64 = s;
  on64.g = &g;
  sim::Job job = scheme_job(on64, parts, 31);
  job.special_features["QMP Partition 5 validpagecnt"] = 150u;
  job.special_features["QMP Partition 6 validpagecnt"] = 10u;
  job.special_features["QMP Partition 7 validpagecnt"] = 5u - 64u;  // 5 pages if the partition had a block
  fixtures::apply_records(g);
  opstest::OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0) << "verify passes over the pages left out";
  const sim::NandGeometry ng = fixtures::nand_geometry(g);
  const sim::NandPackage& device = *r.board().socket(0);
  const std::vector<u8> erased(g.page_bytes(), 0xFF);
  for (u32 block : {9u, 10u, 11u, 13u, 14u}) {
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      const bool left_out = block == 11 && page > 22;
      const std::vector<u8> want = left_out ? erased : sim::test::image_page(r.host().image(), ng, block, page);
      const auto got = device.device_page(block, page);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end())) << "block " << block << " page " << page;
      EXPECT_EQ(device.program_count(0, block, page), left_out ? 0u : 1u) << "block " << block << " page " << page;
    }
  }
  // Reading the block gives all its pages: those left out as erased.
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 0), 0);
  const u64 block_bytes = static_cast<u64>(g.page_bytes()) * g.pages_per_block;
  for (u32 page = 0; page < g.pages_per_block; ++page) {
    const std::vector<u8> want = page > 22 ? erased : sim::test::image_page(r.host().image(), ng, 11, page);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), back.begin() + static_cast<std::ptrdiff_t>(11 * block_bytes + page * g.page_bytes())))
        << "page " << page;
  }
  r.power_down();
}

// ---- Reserve indexes ----

// Image block 9, the reserve of partition 0, has its home on the partition's spare good block;
// on a socket whose bad block uses that up, the walk would carry it to block 10, the home of
// image block 10: there it has none and reads as erased, while every data block reads back.
TEST(ReserveIndex, CarriedPastEndReadsAsErased) {
  QmpScheme s = scheme(26);
  const Geometry& g = *s.g;
  const std::vector<Part> parts = {{0, 9, 9}, {10, 19, 10}};
  BadSets bad;
  bad[1] = {3};
  sim::Job job = scheme_job(s, parts, 20, bad);
  fixtures::apply_records(g);
  opstest::OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_EQ(r.host().failed_duts(), 0u);
  const sim::NandGeometry ng = fixtures::nand_geometry(g);
  const u64 block_bytes = static_cast<u64>(g.page_bytes()) * g.pages_per_block;
  for (int d : {0, 1}) {
    std::vector<u8> back;
    ASSERT_EQ(r.read(back, d), 0) << "DUT " << d;
    ASSERT_GE(back.size(), 20 * block_bytes);
    const auto block_at = [&](u32 b) { return back.begin() + static_cast<std::ptrdiff_t>(b * block_bytes); };
    EXPECT_TRUE(std::all_of(block_at(9), block_at(10), [](u8 v) { return v == 0xFF; })) << "DUT " << d << ": image block 9";
    for (u32 b = 0; b < 20; ++b) {
      if (b == 9) continue;
      for (u32 page = 0; page < g.pages_per_block; ++page) {
        const std::vector<u8> want = sim::test::image_page(r.host().image(), ng, b, page);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), block_at(b) + static_cast<std::ptrdiff_t>(page * g.page_bytes())))
            << "DUT " << d << " image block " << b << " page " << page;
      }
    }
  }
  EXPECT_FALSE(r.rig().event_log_contains("mapped outside the device"));
  r.power_down();
}

// ---- Blank pages ----

// While programming, a page whose main and spare bytes are all 0xFF is handed to no socket
// (and traced); a separate verify gets it like any other page.
TEST(BlankPage, LeftOutWhileProgrammingComparedByAVerify) {
  const QmpScheme& s = scheme(153);
  const Geometry& g = *s.g;
  const sim::NandGeometry ng = fixtures::nand_geometry(g);
  sim::Job job = scheme_job(s, {{2, 9, 5}}, 8);
  std::vector<u8> image = sim::Image::generate(3, 8, ng).bytes();
  const u64 at = (3ull * g.pages_per_block + 5) * g.page_bytes();
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(at), image.begin() + static_cast<std::ptrdiff_t>(at + g.page_bytes()), u8{0xFF});
  job.image.random = false;
  job.image.bytes = image;

  fixtures::apply_records(g);
  opstest::OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  rtos::debug_clear();
  ASSERT_EQ(r.program(), 0);
  EXPECT_NE(rtos::debug_output().find("Page Skip on Blk = 3, Page = 5\n"), std::string::npos);
  EXPECT_EQ(rtos::debug_output().find("Page Skip on Blk = 3, Page = 4\n"), std::string::npos);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(r.board().socket(d)->program_count(0, 3, 5), 0u) << "DUT " << d;
    EXPECT_EQ(r.board().socket(d)->program_count(0, 3, 4), 1u) << "DUT " << d;
  }
  EXPECT_EQ(r.verify(), 0);

  // The same page under a verify is handed out.
  BadBlockMgr& m = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  for (const auto& [op, handed] : {std::pair{AlgorithmTypes::DEV_OP_VERIFY, true}, std::pair{AlgorithmTypes::DEV_OP_PROGRAM, false}}) {
    r.host().set_current_op(op);
    std::vector<sim::RequestWindow> windows = r.host().request_windows();
    r.host().begin_request(windows[0]);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    u8* data[4] = {};
    m.PageDataGet(3, 5, mode, data, windows[0].info);
    r.host().end_request();
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(data[d] != nullptr, handed) << "operation " << op;
  }
  r.power_down();
}

// ---- Memory ----

class Memory : public ::testing::TestWithParam<QmpScheme> {};

// Each host allocation of the set-up failing in turn: 553 "Out of memory" from the scheme's
// file; no special-mark table is claimed that the scheme does not hold; nothing is kept.
TEST_P(Memory, AFailedHostAllocationStopsTheSetUp) {
  const QmpScheme& s = GetParam();
  const sim::Job job = scheme_job(s, {{2, 9, 5}, {12, 17, 4}}, 4);
  u32 allocations = 0;
  {
    SchemeRig rig(job, *s.g);
    ASSERT_NE(rig.build(s.g->blocks, 20), nullptr);
    allocations = rig.host().memory().allocations;
  }
  ASSERT_GE(allocations, 5u) << "four maps and the table (or the remapped lists)";
  for (u32 n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    SchemeRig rig(job, *s.g);
    rig.host().fail_allocation(n);
    void* const pool = fwtest::pool_top();
    const auto e = host_error_of([&] { rig.build(s.g->blocks, 20); });
    ASSERT_TRUE(e) << "the set-up went on without its memory";
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Out of memory");
    EXPECT_EQ(e->file, s.file);
    BadBlockMgr* m = rig.scheme();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->HasSpecialBBmark() && m->GetSpecialBBmark() == nullptr);
    rig.destroy();
    EXPECT_EQ(fwtest::pool_top(), pool);
    EXPECT_EQ(rig.host().leak_report(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Qmp, Memory, ::testing::ValuesIn(schemes()), [](const auto& info) { return std::string(info.param.label); });

// The job's host memory is a limit: with less than the set-up holds at its peak, the
// allocation that passes it answers null and the scheme stops with its own 553; with
// exactly that much, the set-up is built.
TEST(HostMemory, TheJobsHostMemoryLimitsTheSetUp) {
  const QmpScheme& s = schemes().front();
  sim::Job job = scheme_job(s, {{2, 9, 5}, {12, 17, 4}}, 4);
  u64 peak = 0;
  {
    SchemeRig rig(job, *s.g);
    ASSERT_NE(rig.build(s.g->blocks, 20), nullptr);
    peak = rig.host().memory().peak_bytes;
  }
  ASSERT_GT(peak, 0u);
  for (const u64 limit : {peak - 1, peak}) {
    SCOPED_TRACE("host memory " + std::to_string(limit));
    job.host_memory = static_cast<u32>(limit);
    SchemeRig rig(job, *s.g);
    const auto e = host_error_of([&] { rig.build(s.g->blocks, 20); });
    if (limit < peak) {
      ASSERT_TRUE(e) << "the set-up went on past the host's memory";
      EXPECT_EQ(e->code, 553u);
      EXPECT_EQ(e->message, "Out of memory");
      EXPECT_EQ(e->file, s.file);
      EXPECT_EQ(rig.host().memory().refused, 1u);
    } else {
      EXPECT_FALSE(e) << e->text();
    }
    rig.destroy();
    EXPECT_EQ(rig.host().leak_report(), "");
  }
}

struct HeapRow {
  const char* label;
  u32 id;
  const Geometry* geometry;
  std::vector<Part> parts;
  std::size_t fail_above;  // general-heap requests above this many bytes fail
  const char* file;
  const char* message;
  bool in_constructor;
};

void PrintTo(const HeapRow& r, std::ostream* os) { *os << r.label; }

std::vector<Part> hundred() {
  std::vector<Part> parts;
  for (u32 k = 0; k < 100; ++k) parts.push_back({k + 1, k + 1, 1});
  return parts;
}

// The general heap's buffers: the v2.1 partition arrays (100 partitions, 400 bytes each),
// the mark detection's table (256 bytes), the constructors' table and blank page.
const HeapRow kHeapRows[] = {
    {"v21_partition_arrays", 115, &fixtures::kSmall512, hundred(), 300, "BBMgr_QualcommMPF_21", "Out of memory", false},
    {"mark_detection_table", 219, &fixtures::kBuild256, {{2, 9, 5}}, 200, "BBMgr_QMPwithSpecialBBM",
     "Not Enough Available Memory., NULL == m_BBTable\n", false},
    {"nfc_table_in_the_constructor", 129, &fixtures::kSmall2k, {{2, 9, 5}}, 100, "BBMgr_NFC_ECC_Multiple_Partition",
     "Out of memory", true},
    {"blank_page_in_the_constructor", 153, &fixtures::kX16Small, {{2, 9, 5}}, 500, "BBMgr_SkipMPF_MLC", "Out of memory", true},
};

class Heap : public ::testing::TestWithParam<HeapRow> {};

TEST_P(Heap, AFailedHeapAllocationStopsWithItsErrorAndKeepsNothing) {
  const HeapRow& row = GetParam();
  QmpScheme s = scheme(row.id);
  s.g = row.geometry;
  sim::Job job = scheme_job(s, row.parts, 4);
  job.special_features["BB: max allowed"] = 5u;  // the framework's lists stay below the limit
  SchemeRig rig(job, *s.g);
  void* const pool = fwtest::pool_top();
  const std::size_t heap = rtos::heap_blocks_in_use();
  rtos::heap_fail_above(row.fail_above);
  const auto e = host_error_of([&] { rig.build(s.g->blocks, 5); });
  rtos::heap_fail_above(0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, row.file);
  EXPECT_EQ(e->message, row.message);
  EXPECT_EQ(rig.scheme() == nullptr, row.in_constructor);
  rig.destroy();
  EXPECT_EQ(fwtest::pool_top(), pool);
  EXPECT_EQ(rtos::heap_blocks_in_use(), heap);
  EXPECT_EQ(rig.host().leak_report(), "");
}

INSTANTIATE_TEST_SUITE_P(Qmp, Heap, ::testing::ValuesIn(kHeapRows), [](const auto& info) { return std::string(info.param.label); });

// An object that never ran its set-up frees only what its constructor took.
TEST(Memory, WithoutSetUpTheDestructorFreesOnlyWhatTheConstructorTook) {
  for (const QmpScheme& s : schemes()) {
    SCOPED_TRACE(s.label);
    SchemeRig rig(scheme_job(s, {{2, 9, 5}}, 4), *s.g);
    void* const pool = fwtest::pool_top();
    const std::size_t heap = rtos::heap_blocks_in_use();
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(s.g->blocks, 20);
    BadBlockMgr* m = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->HasSpecialBBmark() && m->GetSpecialBBmark() == nullptr);
    EXPECT_FALSE(m->BadBlocksReadNotify()) << "nothing to map before the set-up";
    m->DeleteObj();
    EXPECT_EQ(fwtest::pool_top(), pool);
    EXPECT_EQ(rtos::heap_blocks_in_use(), heap);
    EXPECT_EQ(rig.host().memory().allocations, 0u);
  }
}

}  // namespace
