// Program, verify, read, blank check and erase of the real module on four simulated
// sockets with the skip scheme, in the CPU-driven mode and on the page state machine:
// the devices are decoded and compared with the image through the skip mapping; the
// failure table checks the exact failure reports and that a failed socket gets no
// further cycles while the others complete.
#include "ops_rig.h"
#include "stdnand.h"

namespace {

using opstest::Mode;
using opstest::OpsRig;
using Op = AlgorithmTypes::DEV_OP_E;

constexpr u32 kBlocks = 256;
constexpr u32 kPages = 64;
constexpr u16 kStatusPass = 0x00C0;  // the program and erase status compare: ready, not protected

class ByMode : public ::testing::TestWithParam<Mode> {};

std::string mode_param_name(const ::testing::TestParamInfo<Mode>& info) { return opstest::mode_name(info.param); }

// Four sockets with different factory bad blocks.
const std::vector<u32> kBad[4] = {{3, 40}, {}, {1, 2, 7}, {5}};

// ---- Round trip ----

TEST_P(ByMode, ProgramVerifyReadRoundTrip) {
  constexpr u32 kImage = 12;
  sim::Job job = opstest::ops_job(GetParam(), kImage, 3);
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = kBad[d];
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  EXPECT_EQ(r.blank_check(), 0);
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());

  const sim::Image& image = r.host().image();
  for (int d = 0; d < 4; ++d) {
    const auto map = opstest::skip_map(kBad[d], kBlocks, kImage);
    EXPECT_EQ(opstest::device_mismatch(r.board(), d, image, map, kImage), "");
    const sim::NandPackage* p = r.board().socket(d);
    for (u32 b = 0; b < kBlocks; ++b) {
      const bool mapped = std::find(map.begin(), map.end(), b) != map.end();
      const bool bad = std::find(kBad[d].begin(), kBad[d].end(), b) != kBad[d].end();
      // Factory bad blocks are never programmed; blocks outside the mapping stay erased.
      if (bad || !mapped) {
        EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), 0u) << "DUT " << d << " block " << b;
      }
      if (!bad && !mapped) {
        for (u32 page = 0; page < kPages; ++page) ASSERT_TRUE(p->erased(0, b, page)) << "DUT " << d << " block " << b;
      }
      if (mapped) {
        EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), kPages) << "DUT " << d << " block " << b;
      }
    }
  }

  // Every socket reads back the image through its own mapping.
  for (int d = 0; d < 4; ++d) {
    std::vector<u8> back;
    ASSERT_EQ(r.read(back, d), 0) << "DUT " << d;
    ASSERT_EQ(back.size(), image.size());
    EXPECT_TRUE(back == image.bytes()) << "read back from DUT " << d << " differs from the image";
  }
  r.power_down();
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
}

// A program-verify verifies on the CPU path; on the state machine with "Verify After
// Programming" the program compares every page and the separate verify touches nothing.
TEST_P(ByMode, ProgramVerifyWithVerifyAfterProgramming) {
  sim::Job job = opstest::ops_job(GetParam(), 4, 5);
  job.special_features["Verify After Programming"] = 1u;
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(Op::DEV_OP_PROG_VERIFY), 0);
  const u64 reads_before = r.board().counters().device[0].reads;
  ASSERT_EQ(r.verify(Op::DEV_OP_PROG_VERIFY), 0);
  const u64 reads = r.board().counters().device[0].reads - reads_before;
  if (GetParam() == Mode::sm)
    EXPECT_EQ(reads, 0u);
  else
    EXPECT_EQ(reads, 4u * kPages);
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  r.power_down();
}

// A page that reports a good program but does not stick is caught by the interleaved
// verify and reported against that page.
TEST(VerifyAfterProgramming, MismatchOfTheInterleavedVerifyIsReported) {
  sim::Job job = opstest::ops_job(Mode::sm, 6, 2);
  job.special_features["Verify After Programming"] = 1u;
  job.socket(2).bad_blocks = {1};
  job.socket(2).faults.program_no_stick = {{4, 8}};  // image block 3 on DUT 2
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.program(Op::DEV_OP_PROG_VERIFY), 0);
  ASSERT_EQ(r.host().socket_fails().size(), 1u) << opstest::fails_text(r.host().socket_fails());
  EXPECT_TRUE(opstest::same_fail(r.host().socket_fails()[0], {Op::DEV_OP_PROGRAM, 0x04, 3u << 12 | 8, kStatusPass}))
      << opstest::fails_text(r.host().socket_fails());
  // DUT 2 received nothing after that page.
  EXPECT_EQ(opstest::programmed_pages(r.board(), 2, 4), 9u);
  EXPECT_EQ(opstest::programmed_pages(r.board(), 2, 5), 0u);
  EXPECT_EQ(opstest::programmed_pages(r.board(), 0, 5), kPages);
  r.power_down();
}

// ---- The failure table ----

struct FailRow {
  const char* name;
  std::function<void(sim::Job&)> setup;
  Op failing_op;  // the operation that meets the fault
  int result;     // its result
  // The reports expected, in order; value_sm replaces value on the state machine when set.
  std::vector<sim::SocketFail> fails;
  std::optional<u16> value_sm;
  u8 failed_duts;
};

// Image block k of DUT 2 (bad blocks 1, 2, 7) lies on block kDut2[k].
const std::vector<u32> kDut2 = opstest::skip_map(kBad[2], kBlocks, 16);

const FailRow kFailRows[] = {
    {"program_fail_middle_page",
     [](sim::Job& j) { j.socket(2).faults.program_fail = {{kDut2[3], 17}}; },
     Op::DEV_OP_PROGRAM,
     0,
     {{Op::DEV_OP_PROGRAM, 0x04, 3u << 12 | 17, kStatusPass}},
     std::nullopt,
     0x04},
    {"program_fail_last_page",
     [](sim::Job& j) { j.socket(2).faults.program_fail = {{kDut2[5], 63}}; },
     Op::DEV_OP_PROGRAM,
     0,
     {{Op::DEV_OP_PROGRAM, 0x04, 5u << 12 | 63, kStatusPass}},
     std::nullopt,
     0x04},
    {"erase_fail",
     [](sim::Job& j) { j.socket(2).faults.erase_fail = {9}; },
     Op::DEV_OP_ERASE,
     0,
     {{Op::DEV_OP_ERASE, 0x04, 9u << 12, kStatusPass}},
     std::nullopt,
     0x04},
    {"verify_bit_errors_within_allowance",
     [](sim::Job& j) {
       j.special_features["Error bits allowed in one page"] = 2u;
       j.socket(1).faults.read_bit_flips = {{2, 4, 100, 0x03}};
     },
     Op::DEV_OP_VERIFY,
     0,
     {},
     std::nullopt,
     0},
    {"verify_bit_errors_beyond_allowance",
     [](sim::Job& j) {
       j.special_features["Error bits allowed in one page"] = 2u;
       j.socket(1).faults.read_bit_flips = {{2, 4, 100, 0x07}};
     },
     Op::DEV_OP_VERIFY,
     0,
     // CPU-driven: the compare value holds the page's last word (an erased spare word);
     // on the machine it holds the ready bit of the last busy wait.
     {{Op::DEV_OP_VERIFY, 0x02, 2u << 12 | 4, 0xFFFF}},
     0x0040,
     0x02},
    {"host_stop_at_a_program_fail",
     [](sim::Job& j) {
       j.stop_on_fail = true;
       j.socket(2).faults.program_fail = {{kDut2[3], 17}};
     },
     Op::DEV_OP_PROGRAM,
     6,
     {{Op::DEV_OP_PROGRAM, 0x04, 3u << 12 | 17, kStatusPass}},
     std::nullopt,
     0x04},
};

using FailParam = std::tuple<int, Mode>;

class FailureTable : public ::testing::TestWithParam<FailParam> {};

TEST_P(FailureTable, ReportsAndStopsTheFailedSocket) {
  const auto [row_index, mode] = GetParam();
  const FailRow& row = kFailRows[row_index];
  constexpr u32 kImage = 8;
  sim::Job job = opstest::ops_job(mode, kImage, 11);
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = kBad[d];
  row.setup(job);
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);

  sim::Counters before{};
  int result = 0;
  const auto run = [&](Op op) {
    const bool failing = op == row.failing_op;
    int res = 0;
    switch (op) {
      case Op::DEV_OP_ERASE: res = r.erase(); break;
      case Op::DEV_OP_PROGRAM: res = r.program(); break;
      case Op::DEV_OP_VERIFY: res = r.verify(); break;
      default: break;
    }
    if (failing) {
      result = res;
      before = r.board().counters();
    }
    return res;
  };
  for (Op op : {Op::DEV_OP_ERASE, Op::DEV_OP_PROGRAM, Op::DEV_OP_VERIFY}) {
    const int res = run(op);
    if (op == row.failing_op && res != 0) break;
  }
  EXPECT_EQ(result, row.result);

  std::vector<sim::SocketFail> want = row.fails;
  if (mode == Mode::sm && row.value_sm)
    for (auto& f : want) f.value = *row.value_sm;
  const auto& got = r.host().socket_fails();
  ASSERT_EQ(got.size(), want.size()) << opstest::fails_text(got);
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(opstest::same_fail(got[i], want[i])) << "got " << opstest::fails_text(got) << ", want "
                                                     << opstest::fail_text(want[i]);
  EXPECT_EQ(r.host().failed_duts(), row.failed_duts);

  // After its operation the failed socket received no cycle; the others completed.
  const sim::Counters after = r.board().counters();
  for (int d = 0; d < 4; ++d) {
    const auto& a = after.device[static_cast<std::size_t>(d)];
    const auto& b = before.device[static_cast<std::size_t>(d)];
    const u64 cycles = (a.commands - b.commands) + (a.data_reads - b.data_reads) + (a.data_writes - b.data_writes);
    if (row.failed_duts & (1u << d)) {
      EXPECT_EQ(cycles, 0u) << "DUT " << d << " got cycles after it failed";
    }
  }
  const sim::Image& image = r.host().image();
  for (int d = 0; d < 4; ++d) {
    if (row.failed_duts & (1u << d)) continue;
    if (row.result != 0) continue;  // the job ended
    const auto map = opstest::skip_map(kBad[d], kBlocks, kImage);
    EXPECT_EQ(opstest::device_mismatch(r.board(), d, image, map, kImage), "");
  }
  if (row.failing_op == Op::DEV_OP_PROGRAM && (row.failed_duts & 0x04)) {
    // DUT 2 stopped at the failed page: nothing after it was programmed.
    const u32 fail_block = job.socket(2).faults.program_fail[0].first;
    const u32 fail_page = job.socket(2).faults.program_fail[0].second;
    EXPECT_EQ(opstest::programmed_pages(r.board(), 2, fail_block), fail_page + 1);
    for (u32 k = 0; k < kImage; ++k)
      if (kDut2[k] > fail_block) {
        EXPECT_EQ(opstest::programmed_pages(r.board(), 2, kDut2[k]), 0u) << k;
      }
  }
  if (row.failing_op == Op::DEV_OP_ERASE) {
    // DUT 2 was erased up to the failed block and not after it; the others to the end.
    const sim::NandPackage* p2 = r.board().socket(2);
    EXPECT_EQ(p2->erase_count(0, 10), 0u);
    EXPECT_EQ(p2->erase_count(0, kBlocks - 1), 0u);
    EXPECT_EQ(r.board().socket(0)->erase_count(0, kBlocks - 1), 1u);
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureTable,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kFailRows))),
                                            ::testing::Values(Mode::cpu, Mode::sm)),
                         [](const ::testing::TestParamInfo<FailParam>& info) {
                           return std::string(kFailRows[std::get<0>(info.param)].name) + "_" +
                                  opstest::mode_name(std::get<1>(info.param));
                         });

// ---- Slow devices ----

// The CPU-driven program polls each page's status up to the record's count: the budget
// covers a device that takes the longest program time its kind of datasheet allows
// (700 us, 2.8 times the typical 250 us); a device five times slower than typical fails on
// its first page, and the others go on.
struct SlowRow {
  const char* name;
  u64 program_ns;    // every socket's program time
  u32 slow_dut2;     // DUT 2's busy times multiplied by this
  bool dut2_fails;
};

const SlowRow kSlowRows[] = {
    {"dut2_twice_the_typical_time", 250'000, 2, false},
    {"every_socket_at_the_datasheet_maximum", 700'000, 1, false},
    {"dut2_five_times_the_typical_time", 250'000, 5, true},
};

void PrintTo(const SlowRow& row, std::ostream* os) { *os << row.name; }

class SlowProgram : public ::testing::TestWithParam<SlowRow> {};

TEST_P(SlowProgram, CpuDrivenStatusPollsCoverTheDevice) {
  const SlowRow& row = GetParam();
  constexpr u32 kImage = 2;
  sim::Job job = opstest::ops_job(Mode::cpu, kImage, 13);
  job.board.device.timing.program_ns = row.program_ns;
  job.socket(2).faults.slow_busy_factor = row.slow_dut2;
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  const auto& got = r.host().socket_fails();
  if (row.dut2_fails) {
    ASSERT_EQ(got.size(), 1u) << opstest::fails_text(got);
    EXPECT_TRUE(opstest::same_fail(got[0], {Op::DEV_OP_PROGRAM, 0x04, 0, kStatusPass})) << opstest::fails_text(got);
  } else {
    EXPECT_TRUE(got.empty()) << opstest::fails_text(got);
  }
  for (int d = 0; d < 4; ++d) {
    if (row.dut2_fails && d == 2) continue;
    EXPECT_EQ(opstest::device_mismatch(r.board(), d, r.host().image(), opstest::skip_map({}, kBlocks, kImage), kImage),
              "");
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, SlowProgram, ::testing::ValuesIn(kSlowRows),
                         [](const ::testing::TestParamInfo<SlowRow>& info) { return std::string(info.param.name); });

// The host's stop request (SysEvtChk) ends a program at the next block.
TEST_P(ByMode, StopRequestEndsTheProgram) {
  sim::Job job = opstest::ops_job(GetParam(), 8, 4);
  OpsRig r(job);
  r.power_up();
  r.host().abort_after_checks(r.host().sys_evt_checks() + 3);
  EXPECT_EQ(r.program(), 1);
  EXPECT_TRUE(r.host().socket_fails().empty());
  // Whole blocks up to the stop, nothing after it.
  u32 done = 0;
  while (done < 8 && opstest::programmed_pages(r.board(), 0, done) == kPages) ++done;
  EXPECT_GE(done, 1u);
  EXPECT_LE(done, 3u);
  for (int d = 0; d < 4; ++d)
    for (u32 b = 0; b < 8; ++b)
      EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), b < done ? kPages : 0u) << "DUT " << d << " block " << b;
  r.host().abort_after_checks(0);
  r.power_down();
}

// ---- Blank check ----

TEST_P(ByMode, BlankCheckFindsOneZeroBitInTheLastSpareWord) {
  sim::Job job = opstest::ops_job(GetParam(), 4);
  // Block 7 page 9 of DUT 1 reads 0xFFFE in its last spare word.
  job.socket(1).faults.read_bit_flips = {{7, 9, 4223, 0x01}};
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.blank_check(), 0);
  const u32 addr = GetParam() == Mode::cpu ? (7u << 12 | 9) + 2111 : 7u << 12 | 9;
  const auto& got = r.host().socket_fails();
  ASSERT_EQ(got.size(), 1u) << opstest::fails_text(got);
  EXPECT_TRUE(opstest::same_fail(got[0], {Op::DEV_OP_BLANKCHECK, 0x02, addr, 0xFFFF})) << opstest::fails_text(got);
  r.power_down();
}

// ---- The image's own marks ----

TEST_P(ByMode, ImageWithABadBlockMarkIsRefused) {
  sim::Job job = opstest::ops_job(GetParam(), 4);
  const sim::NandGeometry& g = job.geometry();
  std::vector<u8> bytes = sim::Image::generate(9, 4, g).bytes();
  // The mark word (spare word 0) of page 0 of image block 2 is not erased.
  const u64 at = (2ull * g.pages_per_block) * g.page_bytes() + g.main_bytes;
  bytes[at] = 0x00;
  job.image = sim::ImageSource{};
  job.image.bytes = bytes;
  OpsRig r(job);
  r.power_up();
  const auto e = opstest::host_error_of([&] { r.program(); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "stdnand");
  EXPECT_EQ(e->message,
            "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
  EXPECT_TRUE(r.rig().event_log_contains("Datafile has invalid bad block mark: blk=2, page=0\n"));
  // Nothing of the refused block reached a device.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(opstest::programmed_pages(r.board(), d, 2), 0u);
  r.power_down();
}

// With "Check BB Marker In DataFile" 0 the same image is programmed.
TEST(ImageMarks, CheckSwitchedOff) {
  sim::Job job = opstest::ops_job(Mode::sm, 4);
  const sim::NandGeometry& g = job.geometry();
  std::vector<u8> bytes = sim::Image::generate(9, 4, g).bytes();
  bytes[(2ull * g.pages_per_block) * g.page_bytes() + g.main_bytes] = 0x00;
  job.image = sim::ImageSource{};
  job.image.bytes = bytes;
  job.special_features["Check BB Marker In DataFile"] = 0u;
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  r.power_down();
}

// The mark word of the image's mark pages, as "BB: mark position" and "BB: mark mask"
// place and mask it: the word must have every bit outside the mask set.
struct MarkRow {
  const char* name;
  u32 position;             // spare word of the mark
  std::optional<u32> mask;  // "BB: mark mask"
  u32 word_at;              // spare word written into page 1 of image block 1
  u16 word;
  bool refused;
};

const MarkRow kMarkRows[] = {
    {"erased_mark_word_passes", 0, std::nullopt, 0, 0xFFFF, false},
    {"one_zero_bit_is_a_mark", 0, std::nullopt, 0, 0xFFFE, true},
    {"mark_word_3_is_at_byte_6", 3, std::nullopt, 3, 0x00FF, true},
    {"other_words_are_not_judged", 3, std::nullopt, 0, 0x0000, false},
    {"masked_bits_are_not_judged", 0, 0x00FFu, 0, 0xFF00, false},
    {"unmasked_bits_are", 0, 0x00FFu, 0, 0x00FF, true},
};

class ImageMarkWord : public ::testing::TestWithParam<int> {};

TEST_P(ImageMarkWord, IsJudgedAtItsPositionUnderItsMask) {
  const MarkRow& row = kMarkRows[GetParam()];
  sim::Job job = opstest::ops_job(Mode::sm, 3);
  const sim::NandGeometry& g = job.geometry();
  std::vector<u8> bytes = sim::Image::generate(4, 3, g).bytes();
  const u64 at = (1ull * g.pages_per_block + 1) * g.page_bytes() + g.main_bytes + 2 * row.word_at;
  bytes[at] = static_cast<u8>(row.word >> 8);
  bytes[at + 1] = static_cast<u8>(row.word);
  job.image = sim::ImageSource{};
  job.image.bytes = bytes;
  job.special_features["BB: mark position"] = row.position;
  if (row.mask) job.special_features["BB: mark mask"] = *row.mask;
  OpsRig r(job);
  r.power_up();
  const auto e = opstest::host_error_of([&] { EXPECT_EQ(r.program(), 0); });
  EXPECT_EQ(e.has_value(), row.refused) << (e ? e->text() : "programmed");
  if (e) {
    EXPECT_EQ(e->code, 553u);
    EXPECT_TRUE(r.rig().event_log_contains("Datafile has invalid bad block mark: blk=1, page=1\n"));
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, ImageMarkWord, ::testing::Range(0, static_cast<int>(std::size(kMarkRows))),
                         [](const ::testing::TestParamInfo<int>& info) { return kMarkRows[info.param].name; });

// ---- Free pages ----

struct FreeRow {
  const char* key;
  std::vector<u32> free_pages;  // pages of image block 1 left at 0xFF
  std::vector<u32> skipped;     // pages the engine leaves unprogrammed
};

class FreePages : public ::testing::TestWithParam<std::tuple<int, Mode>> {};

const FreeRow kFreeRows[] = {
    {"Skip Free Pages", {10}, {10}},
    {"Skip Last Free Space", {5, 40, 41, 62, 63}, {62, 63}},
};

// Every block of every request is scanned: the first block after loading and a block of
// a later request included.
TEST_P(FreePages, AreSkippedInEveryRequest) {
  const auto [row_index, mode] = GetParam();
  const FreeRow& row = kFreeRows[row_index];
  sim::Job job = opstest::ops_job(mode, 3);
  const sim::NandGeometry& g = job.geometry();
  std::vector<u8> bytes = sim::Image::generate(5, 3, g).bytes();
  for (u32 blk : {0u, 1u, 2u})
    for (u32 page : row.free_pages)
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>((blk * g.pages_per_block + page) * g.page_bytes()),
                  g.page_bytes(), u8{0xFF});
  job.image = sim::ImageSource{};
  job.image.bytes = bytes;
  job.special_features[row.key] = 1u;
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  // A second request over the same blocks, as after a re-program.
  EXPECT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  for (u32 blk : {0u, 1u, 2u}) {
    for (u32 page = 0; page < kPages; ++page) {
      const bool skipped = std::find(row.skipped.begin(), row.skipped.end(), page) != row.skipped.end();
      EXPECT_EQ(r.board().socket(0)->program_count(0, blk, page), skipped ? 0u : 1u) << "block " << blk << " page " << page;
    }
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Rows, FreePages,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kFreeRows))),
                                            ::testing::Values(Mode::cpu, Mode::sm)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Mode>>& info) {
                           std::string n = kFreeRows[std::get<0>(info.param)].key;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n + "_" + opstest::mode_name(std::get<1>(info.param));
                         });

// ---- Erase ----

// The host's "stop" after a failed erase ends the erase even when another socket sits
// the block out as bad.
TEST_P(ByMode, EraseStopEndsTheEraseWhileAnotherSocketHasTheBlockBad) {
  sim::Job job = opstest::ops_job(GetParam(), 4);
  job.stop_on_fail = true;
  job.socket(0).bad_blocks = {9};
  job.socket(2).faults.erase_fail = {9};
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.erase(), 10);
  ASSERT_EQ(r.host().socket_fails().size(), 1u) << opstest::fails_text(r.host().socket_fails());
  EXPECT_TRUE(opstest::same_fail(r.host().socket_fails()[0], {Op::DEV_OP_ERASE, 0x04, 9u << 12, kStatusPass}));
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(r.board().socket(d)->erase_count(0, 8), 1u) << d;
    EXPECT_EQ(r.board().socket(d)->erase_count(0, 10), 0u) << d;
  }
  r.power_down();
}

// Without the stop, a failed erase on the only other socket of the block does not end the
// erase: the socket that sat the block out goes on to the end.
TEST_P(ByMode, EraseGoesOnForTheSocketThatSatTheBlockOut) {
  sim::Job job = opstest::ops_job(GetParam(), 4);
  job.socket(1).skip = true;
  job.socket(3).skip = true;
  job.socket(0).bad_blocks = {9};
  job.socket(2).faults.erase_fail = {9};
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.erase(), 0);
  ASSERT_EQ(r.host().socket_fails().size(), 1u) << opstest::fails_text(r.host().socket_fails());
  EXPECT_EQ(r.host().failed_duts(), 0x04);
  const sim::NandPackage* p0 = r.board().socket(0);
  EXPECT_EQ(p0->erase_count(0, 9), 0u);  // bad on DUT 0: left alone
  EXPECT_EQ(p0->erase_count(0, 10), 1u);
  EXPECT_EQ(p0->erase_count(0, kBlocks - 1), 1u);
  EXPECT_EQ(r.board().socket(2)->erase_count(0, 10), 0u);
  r.power_down();
}

// "Bad block handling type" 0 erases bad blocks too.
TEST(Erase, HandlingTypeZeroErasesBadBlocks) {
  sim::Job job = opstest::ops_job(Mode::sm, 4);
  job.special_features["Bad block handling type"] = 0u;
  job.socket(1).bad_blocks = {6};
  OpsRig r(job);
  r.power_up();
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.board().socket(1)->erase_count(0, 6), 1u);
  r.power_down();
}

// ---- Verify level ----

// "Verify Level" 25: the state machine compares the first 16 of the 64 pages of every
// block, so a bad bit on page 16 passes unseen there; the CPU-driven verify compares every
// page and fails the socket on that page.
TEST_P(ByMode, VerifyLevelLimitsTheStateMachineVerifyOnly) {
  sim::Job job = opstest::ops_job(GetParam(), 2, 9);
  job.special_features["Verify Level"] = 25u;
  job.socket(1).faults.read_bit_flips = {{1, 16, 100, 0x01}};
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  const u64 reads_before = r.board().counters().device[0].reads;
  EXPECT_EQ(r.verify(), 0);
  const u64 reads = r.board().counters().device[0].reads - reads_before;
  const auto& fails = r.host().socket_fails();
  if (GetParam() == Mode::sm) {
    EXPECT_EQ(reads, 2u * 16u);
    EXPECT_TRUE(fails.empty()) << opstest::fails_text(fails);
  } else {
    EXPECT_EQ(reads, 2u * kPages);
    ASSERT_EQ(fails.size(), 1u) << opstest::fails_text(fails);
    EXPECT_EQ(fails[0].op, Op::DEV_OP_VERIFY);
    EXPECT_EQ(fails[0].duts, 0x02);
    EXPECT_EQ(fails[0].addr, 1u << 12 | 16);
  }
  r.power_down();
}

// With the device's own ECC in use ("Hardware ECC" 1) verify compares the main words
// only: a bad bit in the spare area passes, one in the last main word fails.
TEST_P(ByMode, OnChipEccLeavesTheSpareWordsOutOfTheVerify) {
  sim::Job job = opstest::ops_job(GetParam(), 2, 12);
  job.special_features["Hardware ECC"] = 1u;
  job.socket(0).faults.read_bit_flips = {{0, 3, 4096, 0x10}, {1, 5, 4095, 0x01}};
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  const auto& fails = r.host().socket_fails();
  ASSERT_EQ(fails.size(), 1u) << opstest::fails_text(fails);
  EXPECT_EQ(fails[0].op, Op::DEV_OP_VERIFY);
  EXPECT_EQ(fails[0].duts, 0x01);
  EXPECT_EQ(fails[0].addr, 1u << 12 | 5);
  r.power_down();
}

// ---- The mark pattern of the initial bad blocks ----

// The mark pattern (byte 5 of each 16-byte quarter of the 64 bytes after 2,048 bytes
// cleared) goes into every page of each initial bad block, once, on the sockets where the
// block is bad only; every other byte keeps what the device held.
TEST_P(ByMode, MarkPatternGoesIntoEveryPageOfTheInitialBadBlocksOnTheirSocketsOnly) {
  sim::Job job = opstest::ops_job(GetParam(), 4, 8);
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = kBad[d];
  OpsRig r(job);
  r.power_up();
  ASSERT_EQ(r.host().failed_duts(), 0);
  std::map<std::pair<int, u32>, std::vector<std::vector<u8>>> before;
  for (int d = 0; d < 4; ++d)
    for (u32 b : kBad[d])
      for (u32 page = 0; page < kPages; ++page) {
        const auto got = r.board().socket(d)->device_page(b, page);
        before[{d, b}].emplace_back(got.begin(), got.end());
      }

  static_cast<StdNand*>(r.rig().algorithm())->MarkBadBlock();

  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  for (int d = 0; d < 4; ++d) {
    const sim::NandPackage* p = r.board().socket(d);
    for (int other = 0; other < 4; ++other) {
      for (u32 b : kBad[other]) {
        const bool bad_here = std::find(kBad[d].begin(), kBad[d].end(), b) != kBad[d].end();
        if (!bad_here) {
          EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), 0u) << "DUT " << d << " block " << b;
          continue;
        }
        for (u32 page = 0; page < kPages; ++page) {
          ASSERT_EQ(p->program_count(0, b, page), 1u) << "DUT " << d << " block " << b << " page " << page;
          std::vector<u8> want = before[{d, b}][page];
          for (u32 at : {0x805u, 0x815u, 0x825u, 0x835u}) want[at] = 0;
          const auto got = p->device_page(b, page);
          ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end()))
              << "DUT " << d << " block " << b << " page " << page;
        }
      }
    }
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Modes, ByMode, ::testing::Values(Mode::cpu, Mode::sm), mode_param_name);

}  // namespace
