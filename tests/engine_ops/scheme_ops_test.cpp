// The engine's operations with a scheme written in the test, registered under an
// identifier of its own: per-socket page data with missing buffers, blocks programmed
// ahead of the main pass, bad blocks filled with zeros or marked, and a block mapped
// outside the device. What each does is set per test (each test runs in its own process).
#include <cstring>

#include "../fixtures/fixture_engine.h"
#include "../fixtures/offset_device.h"
#include "BadBlockMgr.h"
#include "ops_rig.h"

namespace {

using opstest::Mode;
using opstest::OpsRig;
using Op = AlgorithmTypes::DEV_OP_E;

constexpr u32 kTestSchemeId = 250;
constexpr u32 kPages = 64;
constexpr u16 kStatusPass = 0x00C0;

struct Behaviour {
  bool per_dut = false;
  u8 null_duts = 0;             // per-socket data: these sockets get no buffer
  bool null_on_odd_pages = false;  // ... only on odd pages
  std::vector<u32> preprog;     // GetPreProgBlock answers, in order
  bool fill = false;            // FillBadBlocksWithZeros
  bool erase_before_fill = false;
  std::array<std::vector<u32>, 4> mark;  // GetBlocksToMarkBad lists; empty: answer 2
  int mark_pages = 1;
  u32 outside_block = 0xFFFFFFFF;  // image block mapped outside the device on outside_dut
  int outside_dut = -1;
  bool bbm_erase = false;         // NeedBBMStyleErase
  bool read_odd_pages_only = false;  // PageDataGetRead gives no buffer for even pages
  u32 per_sector = 0xFFFFFFFF;    // ErrorBitsAllowedPerSector
  u32 block_budget = 0xFFFFFFFF;  // TotallyErrorBitsAllowedInBlock
  u32 on_chip_ecc_from = 0xFFFFFFFF;  // QueryExpOnChipECCState answers 1 from this block on
  std::vector<int> ecc_queries;   // blocks QueryExpOnChipECCState was asked for
  u32 image_notices = 0;          // NewImageDataNotify calls
};
Behaviour g;

// Identity mapping over the image; everything else as the test says.
class TestScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~TestScheme() override = default;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<TestScheme>(p); }

  void BlockNumTranslate(u32 blk, u32* phys) override {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
    if (blk == g.outside_block && g.outside_dut >= 0) phys[g.outside_dut] = 0xFFFFFFFF;
  }
  u32 NumBlocksProgGet() override { return m_img_blocks; }
  u32 NumBlocksReadGet() override { return m_img_blocks; }
  void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (!g.per_dut) return;
    mode = DATA_MODE_PER_DUT;
    if (g.null_on_odd_pages && page % 2 == 0) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (g.null_duts & (1u << s)) data[s] = nullptr;
  }
  u32 GetNumBlocksPreProg() override { return static_cast<u32>(g.preprog.size()); }
  u32 GetPreProgBlock(u32 i, u32* phys) override {
    const u32 j = g.preprog.at(i);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = j < m_dev_blocks ? j : m_dev_blocks - 1;
    return j;
  }
  bool FillBadBlocksWithZeros() override { return g.fill; }
  bool NeedBBMStyleErase() override { return g.bbm_erase; }
  void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override {
    BadBlockMgr::PageDataGetRead(blk, page, out, info);
    if (g.read_odd_pages_only && page % 2 == 0) out = nullptr;
  }
  u32 ErrorBitsAllowedPerSector(int) override { return g.per_sector; }
  u32 TotallyErrorBitsAllowedInBlock(int) override { return g.block_budget; }
  bool EraseBadBlockBeforeFillWithZeros() override { return g.erase_before_fill; }
  u8 QueryExpOnChipECCState(int blk) override {
    g.ecc_queries.push_back(blk);
    return static_cast<u32>(blk) >= g.on_chip_ecc_from ? 1 : 0;
  }
  void NewImageDataNotify() override { ++g.image_notices; }
  int GetBlocksToMarkBad(int* counts, u32** lists, u8* markPage, int* markPages) override {
    bool any = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      counts[s] = static_cast<int>(g.mark[s].size());
      lists[s] = g.mark[s].empty() ? nullptr : g.mark[s].data();
      any = any || !g.mark[s].empty();
    }
    if (!any) return 2;
    // The mark: spare word 0 of each marked page is 0x0000.
    markPage[m_mainarea_sz_bytes] = 0;
    markPage[m_mainarea_sz_bytes + 1] = 0;
    *markPages = g.mark_pages;
    return 0;
  }
};

const char* const _BBSchemeName = "Engine test scheme";
constexpr u32 _BBUniqueID = kTestSchemeId;
const char* const _BBFileName = "scheme_ops_test";
const BadBlockMgr::BB_SCHEME_CTR _fpBBSchemeCtr = &TestScheme::Construct;
BB_SCHEME_REGISTRATION();

sim::Job scheme_job(Mode mode, u32 image_blocks) {
  sim::Job job = opstest::ops_job(mode, image_blocks, 21);
  job.special_features["Bad block handling type"] = kTestSchemeId;
  return job;
}

// The device pages of image block blk on a socket (identity map) equal the image's.
bool holds_image_page(OpsRig& r, int dut, u32 blk, u32 page) {
  const auto want = opstest::image_page(r.host().image(), r.job().geometry(), blk, page);
  const auto got = r.board().socket(dut)->device_page(blk, page);
  return std::equal(want.begin(), want.end(), got.begin(), got.end());
}

// A table's row in one mode, with the scheme's behaviour reset.
class RowsByMode : public ::testing::TestWithParam<std::tuple<int, Mode>> {
 protected:
  void SetUp() override { g = Behaviour{}; }
};

// The tables of rows run in both modes: (row index, mode), named "<row>_<mode>".
template <class Row, std::size_t N>
auto RowsInBothModes(const Row (&)[N]) {
  return ::testing::Combine(::testing::Range(0, static_cast<int>(N)), ::testing::Values(Mode::cpu, Mode::sm));
}

template <const auto& rows>
std::string RowModeName(const ::testing::TestParamInfo<std::tuple<int, Mode>>& info) {
  return std::string(rows[std::get<0>(info.param)].name) + "_" + opstest::mode_name(std::get<1>(info.param));
}

class SchemeOps : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override { g = Behaviour{}; }
};

// ---- Per-socket page data ----

// A socket without a buffer for a page is left out of that page; the others get it.
TEST_P(SchemeOps, PerSocketDataWithAMissingBufferSkipsThatSocket) {
  g.per_dut = true;
  g.null_duts = 0x02;
  g.null_on_odd_pages = true;
  sim::Job job = scheme_job(GetParam(), 3);
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  for (u32 blk = 0; blk < 3; ++blk) {
    for (u32 page = 0; page < kPages; ++page) {
      for (int d = 0; d < 4; ++d) {
        const bool skipped = d == 1 && page % 2 == 1;
        EXPECT_EQ(r.board().socket(d)->program_count(0, blk, page), skipped ? 0u : 1u) << d << "/" << blk << "/" << page;
        if (!skipped) {
          EXPECT_TRUE(holds_image_page(r, d, blk, page)) << d << "/" << blk << "/" << page;
        }
      }
    }
  }
  r.power_down();
}

// An inactive socket's null buffer never crashes a pass; the active sockets are served.
TEST_P(SchemeOps, NullBufferOfAnInactiveSocket) {
  g.per_dut = true;
  g.null_duts = 0x01;
  sim::Job job = scheme_job(GetParam(), 2);
  job.socket(0).skip = true;
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  for (int d = 1; d < 4; ++d)
    for (u32 page = 0; page < kPages; ++page) EXPECT_TRUE(holds_image_page(r, d, 1, page)) << d << "/" << page;
  EXPECT_EQ(opstest::programmed_pages(r.board(), 0, 1), 0u);
  r.power_down();
}

// With "Verify After Programming" a program-verify compares every page, also the pages the
// processor programs with per-socket data on the state machine: a page that did not stick
// fails its socket with the index of its first differing word.
TEST_P(SchemeOps, ProgramVerifyCatchesAPerSocketPageThatDidNotStick) {
  g.per_dut = true;
  sim::Job job = scheme_job(GetParam(), 5);
  job.special_features["Verify After Programming"] = 1u;
  job.socket(1).faults.program_no_stick = {{3, 5}};
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.program(Op::DEV_OP_PROG_VERIFY), 0);
  EXPECT_EQ(r.verify(Op::DEV_OP_PROG_VERIFY), 0);
  const auto want = opstest::image_page(r.host().image(), r.job().geometry(), 3, 5);
  u32 first = 0;
  while (want[2 * first] == 0xFF && want[2 * first + 1] == 0xFF) ++first;
  const auto& fails = r.host().socket_fails();
  ASSERT_EQ(fails.size(), 1u) << opstest::fails_text(fails);
  EXPECT_TRUE(opstest::same_fail(fails[0], {Op::DEV_OP_VERIFY, 0x02, (3u << 12 | 5) + first, 0}))
      << opstest::fails_text(fails);
  EXPECT_EQ(r.host().failed_duts(), 0x02);
  r.power_down();
}

// ---- Pre-programmed blocks ----

// A block inside the image is programmed and verified ahead of the main pass, once; one
// at or beyond the image block count is passed over (no fill of the last device block).
TEST_P(SchemeOps, PreProgrammedBlocks) {
  g.preprog = {2, 300};
  sim::Job job = scheme_job(GetParam(), 4);
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  for (int d = 0; d < 4; ++d) {
    for (u32 page = 0; page < kPages; ++page) {
      EXPECT_EQ(r.board().socket(d)->program_count(0, 2, page), 1u) << d << "/" << page;
      EXPECT_TRUE(holds_image_page(r, d, 2, page));
    }
    EXPECT_EQ(opstest::programmed_pages(r.board(), d, 255), 0u) << d;
  }
  // The block left the host's selection at once and comes back at the next power-up.
  EXPECT_FALSE(r.host().BlockEnableGet(BLOCK_OP_PROGRAM, 2));
  r.power_down();
  r.alg().PowerUp();
  EXPECT_TRUE(r.host().BlockEnableGet(BLOCK_OP_PROGRAM, 2));
  r.power_down();
}

// The next job's Initialize, which comes before its power-up, gives the pre-programmed block
// back to the selection before it drops the flags, so that job programs the block again.
TEST_P(SchemeOps, PreProgrammedBlockIsSelectedAgainForTheNextJob) {
  g.preprog = {2};
  sim::Job job = scheme_job(GetParam(), 4);
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  EXPECT_FALSE(r.host().BlockEnableGet(BLOCK_OP_PROGRAM, 2));
  r.power_down();
  r.alg().Initialize();
  EXPECT_TRUE(r.host().BlockEnableGet(BLOCK_OP_PROGRAM, 2));
}

// ---- Program failures of pages the processor programs ----

// Pages the processor programs, also on a board with the state machine, have their status
// read: a failure is reported against its block and page, the failed socket gets nothing
// after it, and the others get the whole image.
struct ProgramFailRow {
  const char* name;
  void (*setup)();
  u32 image_blocks;
  int dut;  // the socket whose program fails at (block, page)
  u32 block;
  u32 page;
  std::vector<u32> later_blocks;  // image blocks programmed after the failed one
};

const ProgramFailRow kProgramFailRows[] = {
    {"per_socket_page", [] { g.per_dut = true; }, 6, 2, 4, 6, {5}},
    // The pre-programmed block comes before the main pass.
    {"pre_programmed_page", [] { g.preprog = {2}; }, 4, 1, 2, 9, {0, 1, 3}},
};

class ProgramFailures : public RowsByMode {};

TEST_P(ProgramFailures, AreReportedAgainstTheirPage) {
  const auto [index, mode] = GetParam();
  const ProgramFailRow& row = kProgramFailRows[index];
  row.setup();
  sim::Job job = scheme_job(mode, row.image_blocks);
  job.socket(row.dut).faults.program_fail = {{row.block, row.page}};
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.program(), 0);
  const auto& fails = r.host().socket_fails();
  ASSERT_EQ(fails.size(), 1u) << opstest::fails_text(fails);
  EXPECT_TRUE(opstest::same_fail(fails[0], {Op::DEV_OP_PROGRAM, static_cast<u8>(1u << row.dut),
                                            row.block << 12 | row.page, kStatusPass}))
      << opstest::fails_text(fails);
  EXPECT_EQ(opstest::programmed_pages(r.board(), row.dut, row.block), row.page + 1);
  for (u32 blk : row.later_blocks) EXPECT_EQ(opstest::programmed_pages(r.board(), row.dut, blk), 0u) << blk;
  for (int d = 0; d < 4; ++d) {
    if (d == row.dut) continue;
    for (u32 blk = 0; blk < row.image_blocks; ++blk)
      for (u32 page = 0; page < kPages; ++page) ASSERT_TRUE(holds_image_page(r, d, blk, page)) << d << "/" << blk;
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramFailures, RowsInBothModes(kProgramFailRows), RowModeName<kProgramFailRows>);

// ---- The block offset ----

// With a block offset in the device's record, the host's selection of image block b is
// asked under b plus the offset in the CPU-driven mode and under b on the state machine.
// A block programmed ahead of the main pass leaves the selection under the number the
// main pass asks, so that it is programmed once, and comes back under the same number at
// the next power-up, so that the next job programs it again.
TEST_P(SchemeOps, BlockOffsetNumbersTheHostSelection) {
  constexpr u32 kOffset = 5;
  constexpr u32 kImage = 8;
  constexpr u32 kHostLeavesOut = 7;  // the host's own selection leaves this block out
  g.preprog = {1};
  const bool cpu = GetParam() == Mode::cpu;
  fixtures::TestDevice dev = fixtures::offset_device(kOffset);
  sim::Job job = fixtures::fixture_job(dev, kImage, cpu ? sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0}
                                                         : sim::FpgaConfig{});
  job.special_features["Bad block handling type"] = kTestSchemeId;
  fixtures::FixtureEngine f(dev, job);
  f.host().BlockEnableSet(BLOCK_OP_PROGRAM, kHostLeavesOut, false);
  f.power_up();
  ASSERT_EQ(f.program(), 0);
  ASSERT_EQ(f.verify(), 0);
  EXPECT_TRUE(f.host().socket_fails().empty()) << opstest::fails_text(f.host().socket_fails());

  const u32 left_out = cpu ? kHostLeavesOut - kOffset : kHostLeavesOut;
  for (int d = 0; d < 4; ++d)
    for (u32 blk = 0; blk < kImage; ++blk)
      for (u32 page = 0; page < kPages; ++page)
        ASSERT_EQ(f.board().socket(d)->program_count(0, blk, page), blk == left_out ? 0u : 1u)
            << "DUT " << d << " block " << blk << " page " << page;
  const u32 pre_programmed = cpu ? 1 + kOffset : 1;
  EXPECT_FALSE(f.host().BlockEnableGet(BLOCK_OP_PROGRAM, pre_programmed));

  f.alg().PowerDown();
  ASSERT_EQ(f.alg().PowerUp(), 0);
  for (u32 b = 0; b < fixtures::kOffsetDeviceBlocks + kOffset; ++b)
    EXPECT_EQ(f.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), b != kHostLeavesOut) << "host block " << b;
  f.alg().PowerDown();
}

// ---- Bad blocks filled and marked ----

// The zero fill writes pages 0 and 1 on the sockets where the block is bad only; the
// erase before it is waited for (a program while busy would be a checker finding).
TEST_P(SchemeOps, ZeroFillAfterAnEraseThatIsWaitedFor) {
  g.fill = true;
  g.erase_before_fill = true;
  sim::Job job = scheme_job(GetParam(), 2);
  job.socket(0).bad_blocks = {20};
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  const sim::NandPackage* p0 = r.board().socket(0);
  for (u32 page : {0u, 1u}) {
    const auto bytes = p0->device_page(20, page);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](u8 b) { return b == 0; })) << page;
  }
  EXPECT_EQ(p0->program_count(0, 20, 0), 1u);
  EXPECT_EQ(p0->program_count(0, 20, 2), 0u);
  for (int d = 1; d < 4; ++d) {
    EXPECT_EQ(opstest::programmed_pages(r.board(), d, 20), 0u) << d;
    EXPECT_EQ(r.board().socket(d)->erase_count(0, 20), 0u) << d;
  }
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  r.power_down();
}

// The scheme's new bad blocks receive the mark page at the first Program, once, on their
// own socket only.
TEST_P(SchemeOps, NewBadBlocksAreMarkedOnce) {
  g.mark[1] = {40};
  g.mark[3] = {41};
  g.mark_pages = 2;
  sim::Job job = scheme_job(GetParam(), 2);
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.program(), 0);  // a second request marks nothing again
  const sim::NandPackage* p1 = r.board().socket(1);
  for (u32 page : {0u, 1u}) {
    EXPECT_EQ(p1->program_count(0, 40, page), 1u) << page;
    const auto bytes = p1->device_page(40, page);
    EXPECT_EQ(bytes[4096], 0x00);
    EXPECT_EQ(bytes[4097], 0x00);
    EXPECT_EQ(bytes[4098], 0xFF);
  }
  EXPECT_EQ(p1->program_count(0, 40, 2), 0u);
  for (int d : {0, 2, 3}) EXPECT_EQ(opstest::programmed_pages(r.board(), d, 40), 0u) << d;
  EXPECT_EQ(r.board().socket(3)->program_count(0, 41, 1), 1u);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  r.power_down();
}

// A mark, a zero fill or the mark pattern goes into a block that is bad, where a program
// may fail: the failure is logged with the block, the page and the socket, and the socket
// is not failed for it. It is programmed and verified like the others.
struct BadBlockWriteRow {
  const char* name;
  std::function<void(sim::Job&)> setup;
  bool mark_pattern;  // the mark pattern written after power-up (its trigger names a scheme)
  int dut;            // the socket whose program fails, at (block, page)
  u32 block;
  u32 page;
};

const BadBlockWriteRow kBadBlockWriteRows[] = {
    {"scheme_zero_fill", [](sim::Job& j) { g.fill = true; j.socket(1).bad_blocks = {30}; }, false, 1, 30, 1},
    {"zero_fill_feature",
     [](sim::Job& j) {
       j.special_features["Fill bad block with zero"] = 1u;
       j.socket(2).bad_blocks = {31};
     },
     false, 2, 31, 0},
    {"scan_zero_fill",
     [](sim::Job& j) {
       j.special_features["Fill00 to Initial BB"] = 1u;
       j.socket(0).bad_blocks = {33};
     },
     false, 0, 33, 1},
    {"new_bad_block_mark",
     [](sim::Job&) {
       g.mark[3] = {41};
       g.mark_pages = 2;
     },
     false, 3, 41, 1},
    {"mark_pattern", [](sim::Job& j) { j.socket(1).bad_blocks = {34}; }, true, 1, 34, 5},
};

class BadBlockWrites : public RowsByMode {};

TEST_P(BadBlockWrites, FailureIsLoggedAndTheSocketGoesOn) {
  const auto [index, mode] = GetParam();
  const BadBlockWriteRow& row = kBadBlockWriteRows[index];
  sim::Job job = scheme_job(mode, 2);
  row.setup(job);
  job.socket(row.dut).faults.program_fail = {{row.block, row.page}};
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  if (row.mark_pattern) static_cast<StdNand*>(r.rig().algorithm())->MarkBadBlock();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  const std::string line = "Program of bad block " + std::to_string(row.block) + " page " + std::to_string(row.page) +
                           " failed on Skt" + std::to_string(4 - row.dut) + "; the block stays bad";
  EXPECT_TRUE(r.rig().event_log_contains(line)) << line;
  for (int d = 0; d < 4; ++d)
    for (u32 blk = 0; blk < 2; ++blk)
      for (u32 page = 0; page < kPages; ++page) ASSERT_TRUE(holds_image_page(r, d, blk, page)) << d << "/" << blk;
  r.power_down();
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
}

INSTANTIATE_TEST_SUITE_P(Rows, BadBlockWrites, RowsInBothModes(kBadBlockWriteRows), RowModeName<kBadBlockWriteRows>);

// ---- Erase selection ----

// The full-device erase asks the host's selection for the scheme's blocks only (3 image
// blocks here): a block the host leaves out stays as it is, the device blocks beyond the
// scheme's count are erased even though the host selects none of them. The scheme's
// style of erase ("NeedBBMStyleErase") erases the translated blocks of the selected image
// blocks and nothing else.
void erase_and_check(Mode mode, bool bbm) {
  g.bbm_erase = bbm;
  sim::Job job = scheme_job(mode, 3);
  OpsRig r(job, 3);
  r.power_up();
  for (u32 b = 1; b < 256; b += b == 1 ? 2 : 1) r.host().BlockEnableSet(BLOCK_OP_ERASE, b, false);
  ASSERT_EQ(r.erase(), 0);
  for (int d = 0; d < 4; ++d) {
    const sim::NandPackage* p = r.board().socket(d);
    EXPECT_EQ(p->erase_count(0, 0), 1u) << "DUT " << d;
    EXPECT_EQ(p->erase_count(0, 1), 0u) << "DUT " << d;
    EXPECT_EQ(p->erase_count(0, 2), 1u) << "DUT " << d;
    for (u32 b : {3u, 100u, 255u}) EXPECT_EQ(p->erase_count(0, b), bbm ? 0u : 1u) << "DUT " << d << " block " << b;
  }
  r.power_down();
}

TEST_P(SchemeOps, FullDeviceEraseFollowsTheSelection) { erase_and_check(GetParam(), false); }
TEST_P(SchemeOps, SchemeStyleEraseErasesTheSelectedImageBlocksOnly) { erase_and_check(GetParam(), true); }

// ---- Read ----

// A read whose scheme gives no buffer for a page leaves that page alone and does not read
// it from the device; the other pages are read back as programmed.
TEST_P(SchemeOps, ReadSkipsThePagesWithoutABuffer) {
  g.read_odd_pages_only = true;
  sim::Job job = scheme_job(GetParam(), 2);
  OpsRig r(job, 2);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  const u64 reads_before = r.board().counters().device[1].reads;
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 1), 0);
  EXPECT_EQ(r.board().counters().device[1].reads - reads_before, 2u * kPages / 2);
  const sim::NandGeometry& geo = r.job().geometry();
  ASSERT_EQ(back.size(), 2u * kPages * geo.page_bytes());
  for (u32 blk = 0; blk < 2; ++blk) {
    for (u32 page = 0; page < kPages; ++page) {
      const auto at = back.begin() + static_cast<std::ptrdiff_t>((blk * kPages + page) * geo.page_bytes());
      const std::vector<u8> got(at, at + geo.page_bytes());
      if (page % 2 == 0)
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](u8 b) { return b == 0xFF; })) << blk << "/" << page;
      else
        EXPECT_EQ(got, opstest::image_page(r.host().image(), geo, blk, page)) << blk << "/" << page;
    }
  }
  r.power_down();
}

// The scheme hears of new image data at set-up and after every read that succeeds, never
// after a program or a verify; a read that fails tells it nothing.
TEST_P(SchemeOps, ReadTellsTheSchemeOfNewImageData) {
  sim::Job job = scheme_job(GetParam(), 2);
  OpsRig r(job, 2);
  r.power_up();
  EXPECT_EQ(g.image_notices, 1u);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_EQ(g.image_notices, 1u);
  std::vector<u8> back;
  ASSERT_EQ(r.read(back, 1), 0);
  EXPECT_EQ(g.image_notices, 2u);
  r.host().request_abort();
  EXPECT_NE(r.read(back, 1), 0);
  EXPECT_EQ(g.image_notices, 2u);
  r.power_down();
}

// At set-up the engine asks the on-chip ECC state of the image blocks the host selects for
// programming, in ascending order, up to the first that has one (streaming then stays off).
TEST(OnChipEccState, IsAskedForTheSelectedImageBlocksUpToTheFirstThatHasIt) {
  g = Behaviour{};
  g.on_chip_ecc_from = 3;
  sim::Job job = scheme_job(Mode::sm, 6);
  OpsRig r(job, 6);
  r.host().BlockEnableSet(BLOCK_OP_PROGRAM, 1, false);
  r.alg().Initialize();
  EXPECT_EQ(g.ecc_queries, (std::vector<int>{0, 2, 3}));
  EXPECT_TRUE(r.rig().event_log_contains("Disable VL as On-Chip ECC enabled."));
}

// ---- Bit errors charged to the block budget ----

// Allowance 2 per page and a budget of 5 per block: a socket with 2 bad bits in each of
// pages 0 to 2 passes the first two pages and fails the third, with the budget line that
// names the 1 bit left. Block budgets need the state machine: the CPU-driven verify
// raises 552.
TEST_P(SchemeOps, BlockBudgetFailsThePageThatExhaustsIt) {
  g.block_budget = 5;
  sim::Job job = scheme_job(GetParam(), 2);
  job.special_features["Error bits allowed in one page"] = 2u;
  for (u32 page = 0; page < 3; ++page) job.socket(1).faults.read_bit_flips.push_back({1, page, 200, 0x03});
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  if (GetParam() == Mode::cpu) {
    const auto e = opstest::host_error_of([&] { r.verify(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->message, "TotallyErrorBitsAllowedInBlock not supported on KVI");
    r.power_down();
    return;
  }
  EXPECT_EQ(r.verify(), 0);
  const auto& fails = r.host().socket_fails();
  ASSERT_EQ(fails.size(), 1u) << opstest::fails_text(fails);
  EXPECT_EQ(fails[0].op, Op::DEV_OP_VERIFY);
  EXPECT_EQ(fails[0].duts, 0x02);
  EXPECT_EQ(fails[0].addr, 1u << 12 | 2);
  // (The event log posts a long line in pieces of 85 characters.)
  EXPECT_TRUE(r.rig().event_log_contains("Verify blk 1 page 2 - fail Skt3 (2 bit-errors, only 1 bit-errors left allowed"));
  EXPECT_FALSE(r.rig().event_log_contains("Verify blk 1 page 1 - fail"));
  // Block 0 of the same socket starts with a fresh budget and passes.
  EXPECT_FALSE(r.rig().event_log_contains("Verify blk 0"));
  r.power_down();
}

// ---- A block outside the device ----

// Program and verify leave the socket out for that block and say so in the event log;
// no cycle addresses a block outside the device.
TEST_P(SchemeOps, BlockMappedOutsideTheDeviceIsLeftOut) {
  g.outside_block = 1;
  g.outside_dut = 2;
  sim::Job job = scheme_job(GetParam(), 3);
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  EXPECT_TRUE(r.rig().event_log_contains("Block 1 is mapped outside the device on Skt2"));
  EXPECT_EQ(opstest::programmed_pages(r.board(), 2, 1), 0u);
  EXPECT_EQ(opstest::programmed_pages(r.board(), 2, 2), kPages);
  EXPECT_EQ(opstest::programmed_pages(r.board(), 1, 1), kPages);
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Modes, SchemeOps, ::testing::Values(Mode::cpu, Mode::sm),
                         [](const ::testing::TestParamInfo<Mode>& info) { return opstest::mode_name(info.param); });

}  // namespace
