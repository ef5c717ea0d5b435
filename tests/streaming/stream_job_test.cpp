// Jobs on a streaming board: program and verify stream the image from mass storage through
// the loader and the ring, on four sockets with different bad blocks. The devices must
// hold what the same job writes without streaming, byte for byte; the stream stays in
// step with the ring through windows, deselected blocks, a slow loader, failures and stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_rig.h"

namespace {

using streamtest::kBuffered;
using streamtest::kStreamed;
using streamtest::StreamRig;

constexpr u64 kBlockBytes = 64ull * 4224;

TEST(StreamJob, ProgramAndVerifyMatchTheJobWithoutStreaming) {
  // 70 blocks: two windows (64 and 6 blocks), the second starting in the other half of
  // the double buffer.
  StreamRig r(streamtest::stream_job(70));
  r.power_up();
  ASSERT_EQ(r.program(kStreamed), 0) << r.rig().debug_output();
  ASSERT_EQ(r.verify(kStreamed), 0);
  EXPECT_EQ(streamtest::check_sockets(r, 0, 70), "");
  EXPECT_TRUE(r.rig().socket_fails().empty()) << streamtest::fails_text(r.rig().socket_fails());
  // Program and verify each passed the image through the loader once: 70 blocks of
  // 528 mass-storage pages, 16 of each window's pages prefetched.
  EXPECT_GE(r.board().counters().loader_pages, 2 * 70 * 528u);
  const std::string debug = r.rig().debug_output();
  EXPECT_NE(debug.find("StdNand::Program_VL() blk 0 to 63"), std::string::npos);
  EXPECT_NE(debug.find("StdNand::Program_VL() blk 64 to 69"), std::string::npos);
  EXPECT_NE(debug.find("StdNand::Verify _VL() blk 64 to 69"), std::string::npos);
  // The second window follows the first in the stream: no seek; each verify window after
  // the program windows seeks back once.
  EXPECT_EQ(streamtest::ms_calls(r, 3).size(), 1u);
  std::vector<std::vector<u8>> streamed;
  for (int dut = 0; dut < 4; ++dut) streamed.push_back(r.dump(dut));

  ASSERT_EQ(r.erase(), 0);
  const u64 loaded = r.board().counters().loader_pages;
  ASSERT_EQ(r.program(kBuffered), 0);
  ASSERT_EQ(r.verify(kBuffered), 0);
  EXPECT_EQ(r.board().counters().loader_pages, loaded) << "the job without streaming loads nothing";
  for (int dut = 0; dut < 4; ++dut)
    EXPECT_TRUE(r.dump(dut) == streamed[static_cast<std::size_t>(dut)]) << "DUT " << dut;
}

// The position the end of a run reports: the run's start plus 512 per page it loaded;
// with the run's prefetch of 0x2000 bytes, the stream has passed `bytes` bytes.
void expect_stream_passed(StreamRig& r, u64 start, u64 bytes) {
  const auto ends = streamtest::ms_calls(r, 2);
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends.back().unit, 1u);
  EXPECT_EQ(ends.back().position + 0x2000, start + bytes);
  EXPECT_EQ(ends.back().extra, 0u);
}

TEST(StreamJob, AWindowOfSeveralRuns) {
  sim::Job job = streamtest::stream_job(4);
  job.board.sockets[1].faults.program_no_stick = {{2, 5}};  // DUT 1: the page reads erased
  StreamRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);  // a new window: the length registers follow each page
  EXPECT_EQ(r.fpga().sm_register(0x250) != 0, true);
  EXPECT_EQ(r.engine().Driver()->m_MS_LENGTH_REG.read(), 4224u);
  r.engine().Driver()->m_MS_LENGTH_REG.write(0);
  // The verify runs over the same window: known to the engine, it seeks back to the
  // window's start and leaves the length registers alone.
  EXPECT_EQ(r.verify(), 0);
  EXPECT_EQ(r.engine().Driver()->m_MS_LENGTH_REG.read(), 0u);
  ASSERT_EQ(r.rig().socket_fails().size(), 1u);
  const sim::SocketFail f = r.rig().socket_fails()[0];
  EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_VERIFY);
  EXPECT_EQ(f.duts, 0x2);
  EXPECT_EQ(f.addr, 2u << 12 | 5);
  EXPECT_EQ(f.value, 0);
  // A third run over the window: DUT 1 is out, the others verify again.
  EXPECT_EQ(r.verify(), 0);
  EXPECT_EQ(r.rig().socket_fails().size(), 1u);
  EXPECT_EQ(streamtest::ms_calls(r, 3).size(), 2u);
  expect_stream_passed(r, 0, 4 * kBlockBytes);
}

// A failure with a host that ends the job ends the run with the failure code on a known
// window and on a new one alike; the new window still passes through the loader whole.
class FailureEndsTheRun : public ::testing::TestWithParam<bool> {};

TEST_P(FailureEndsTheRun, VerifyReturnsElevenAndTheStreamStaysInStep) {
  const bool new_window = GetParam();
  sim::Job job = streamtest::stream_job(4);
  job.stop_on_fail = true;
  job.board.sockets[2].faults.program_no_stick = {{3, 40}};  // DUT 2: image block 2 (block 1 is bad)
  StreamRig r(job);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  if (new_window) {
    // A power cycle forgets the stream position: the verify run is a new window.
    r.host().set_current_op(AlgorithmTypes::DEV_OP_NONE);
    ASSERT_EQ(r.alg().PowerDown(), 0);
    ASSERT_EQ(r.alg().PowerUp(), 0);
  }
  EXPECT_EQ(r.verify(), 11);
  ASSERT_EQ(r.rig().socket_fails().size(), 1u) << streamtest::fails_text(r.rig().socket_fails());
  EXPECT_EQ(r.rig().socket_fails()[0].addr, 2u << 12 | 40);
  EXPECT_EQ(r.rig().socket_fails()[0].duts, 0x4);
  const std::string debug = r.rig().debug_output();
  EXPECT_EQ(debug.find("StdNand::Verify _VL() blk 2 to 3 - Calc CRC") != std::string::npos, new_window);
  if (new_window) expect_stream_passed(r, 0, 4 * kBlockBytes);
}

INSTANTIATE_TEST_SUITE_P(Windows, FailureEndsTheRun, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "NewWindow" : "KnownWindow"; });

TEST(StreamJob, ARunInWhichEverySocketFailsFails) {
  sim::Job job = streamtest::stream_job(2);
  for (auto& socket : job.board.sockets) socket.faults.program_fail = {{0, 2}};
  StreamRig r(job);
  r.power_up();
  EXPECT_EQ(r.program(), 6);
  ASSERT_FALSE(r.rig().socket_fails().empty());
  EXPECT_EQ(r.rig().socket_fails()[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
  EXPECT_EQ(r.rig().socket_fails()[0].duts & 0xF, 0xF);
  EXPECT_EQ(r.rig().socket_fails()[0].addr, 2u);
}

TEST(StreamJob, ASlowLoaderIsWaitedFor) {
  // Twenty times slower: each NAND page's load takes longer than its program, so the
  // machine would overtake the loader if a page started before its load had landed.
  StreamRig r(streamtest::stream_job(3));
  r.fpga().set_loader_page_ns(500'000);
  r.power_up();
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_EQ(streamtest::check_sockets(r, 0, 3), "");
  EXPECT_TRUE(r.rig().socket_fails().empty()) << streamtest::fails_text(r.rig().socket_fails());
}

TEST(StreamJob, ADeselectedBlockIsNotTouchedAndTheStreamStaysInStep) {
  StreamRig r(streamtest::stream_job(5));
  r.power_up();
  r.host().BlockEnableSet(BLOCK_OP_PROGRAM, 2, false);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  for (int dut = 0; dut < 4; ++dut) {
    const auto map = streamtest::skip_map(r.job().board.sockets[dut].bad_blocks, 256, 5);
    EXPECT_EQ(streamtest::programmed_pages(r.board(), dut, map[2]), 0u) << "DUT " << dut;
    EXPECT_EQ(streamtest::device_mismatch(r.board(), dut, r.host().image(), map, 0, 2), "");
    EXPECT_EQ(streamtest::device_mismatch(r.board(), dut, r.host().image(), map, 3, 2), "");
  }
  expect_stream_passed(r, 0, 5 * kBlockBytes);
}

TEST(StreamJob, ABlockProgrammedAheadOfTheRunIsNotProgrammedAgain) {
  // Image blocks 0 and 1 programmed first without streaming and taken out of the host's
  // selection, as the engine does with blocks it programs ahead of the main pass.
  StreamRig r(streamtest::stream_job(4));
  r.power_up();
  ASSERT_EQ(r.program(kBuffered, 0, 2), 0);
  r.host().BlockEnableSet(BLOCK_OP_PROGRAM, 0, false);
  r.host().BlockEnableSet(BLOCK_OP_PROGRAM, 1, false);
  ASSERT_EQ(r.program(kStreamed), 0);
  for (int dut = 0; dut < 4; ++dut)
    for (u32 page = 0; page < 64; ++page)
      EXPECT_EQ(r.board().socket(dut)->program_count(0, 0, page), 1u) << "DUT " << dut << " page " << page;
  EXPECT_EQ(streamtest::check_sockets(r, 0, 4), "");
}

TEST(StreamJob, AStopBetweenBlocksOfANewWindowPassesTheRestThroughTheLoader) {
  StreamRig r(streamtest::stream_job(6));
  r.power_up();
  // One check before the first block, then one per block: blocks 0 to 2 run.
  r.host().abort_after_checks(r.host().sys_evt_checks() + 4);
  EXPECT_EQ(r.program(), 1);
  EXPECT_EQ(streamtest::check_sockets(r, 0, 3), "");
  for (int dut = 0; dut < 4; ++dut) {
    const auto map = streamtest::skip_map(r.job().board.sockets[dut].bad_blocks, 256, 6);
    EXPECT_EQ(streamtest::programmed_pages(r.board(), dut, map[3]), 0u);
  }
  EXPECT_NE(r.rig().debug_output().find("StdNand::Program_VL() blk 3 to 5 - Calc CRC"), std::string::npos);
  expect_stream_passed(r, 0, 6 * kBlockBytes);
}

// A stop asked before the first block ends the run with 6, for program and verify alike
// (a stop inside the run gives 1); the window still passes through the loader.
class StopBeforeTheFirstBlock : public testing::TestWithParam<bool> {};

TEST_P(StopBeforeTheFirstBlock, EndsTheRunWithSix) {
  const bool program = GetParam();
  StreamRig r(streamtest::stream_job(2));
  r.power_up();
  r.host().request_abort();
  EXPECT_EQ(program ? r.program() : r.verify(), 6);
  for (int dut = 0; dut < 4; ++dut) EXPECT_EQ(streamtest::programmed_pages(r.board(), dut, 0), 0u);
  expect_stream_passed(r, 0, 2 * kBlockBytes);
}

INSTANTIATE_TEST_SUITE_P(Ops, StopBeforeTheFirstBlock, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Program" : "Verify");
                         });

TEST(StreamJob, AStreamPositionOfItsOwnIsSoughtAndStreamedFrom) {
  // The request names stream position 2 blocks in: the loader takes the window's pages
  // from there (the stream holds the image, so blocks 2 and 3 land on blocks 0 and 1).
  StreamRig r(streamtest::stream_job(4));
  r.power_up();
  std::vector<sim::RequestWindow> w = r.host().request_windows(0, 2);
  ASSERT_EQ(w.size(), 1u);
  const u64 at = 2 * kBlockBytes;
  w[0].info.stream_pos_hi = 0;
  w[0].info.stream_pos_lo = static_cast<u32>(at);
  ASSERT_EQ(r.program_window(w[0]), 0);
  const auto seeks = streamtest::ms_calls(r, 3);
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_EQ(seeks[0].position, at);
  const auto got = r.board().socket(1)->device_page(0, 0);
  std::vector<u8> want(4224);
  r.host().image().copy(at, want.data(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()));
}

TEST(StreamJob, AnInjectedLoaderErrorEndsTheJob) {
  StreamRig r(streamtest::stream_job(2));
  r.power_up();
  sim::FpgaFaults f = r.fpga().fault_plan();
  f.loader_error = true;
  r.fpga().set_fault_plan(f);
  const auto e = streamtest::host_error_of([&] { (void)r.program(); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "NANDAPI");
  for (int dut = 0; dut < 4; ++dut) EXPECT_EQ(streamtest::programmed_pages(r.board(), dut, 0), 0u);
}

}  // namespace
