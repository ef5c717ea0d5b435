// The engine on a streaming board, driven as the host drives it: the real module in the
// test rig, Initialize and PowerUp, then program and verify in request windows whose data
// source the test chooses (4: streamed from mass storage, 1: from the request buffer), and
// readers of what the simulated devices hold, written from the skip rule.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DevRecords.h"
#include "FlashAlg64.h"
#include "device_pages.h"
#include "device_records.h"
#include "harness.h"
#include "host_errors.h"
#include "image.h"
#include "nand_package.h"
#include "request_windows.h"
#include "stdnand.h"

namespace streamtest {

constexpr u32 kStreamed = DATA_SOURCE_MASS_STORAGE;
constexpr u32 kBuffered = 1;

// This build's device cut to 256 blocks in four sockets with different factory bad
// blocks, a streaming FPGA of revision 2, the skip scheme, a generated image.
inline sim::Job stream_job(u32 image_blocks, u32 seed = 7) {
  sim::Job job = sim::test::small_job(image_blocks, seed);
  job.board.fpga = sim::FpgaConfig{sim::FpgaKind::streaming, 0xF112, 2};
  job.board.sockets[0].bad_blocks = {3};
  job.board.sockets[1].bad_blocks = {};
  job.board.sockets[2].bad_blocks = {1, 9};
  job.board.sockets[3].bad_blocks = {5, 6, 7};
  job.special_features["Bad block handling type"] = 1u;
  return job;
}

using sim::test::host_error_of;

class StreamRig {
 public:
  explicit StreamRig(const sim::Job& job) : rig_(sim::test::cut_records(job)) {}

  sim::test::Rig& rig() { return rig_; }
  sim::SimHost& host() { return rig_.host(); }
  sim::Board& board() { return rig_.board(); }
  sim::Fpga& fpga() { return rig_.board().fpga(); }
  const sim::Job& job() const { return rig_.job(); }
  FlashAlg64& alg() { return static_cast<FlashAlg64&>(static_cast<FlashAlg&>(*rig_.algorithm())); }
  StdNand& engine() { return static_cast<StdNand&>(*rig_.algorithm()); }

  void power_up() {
    host().set_current_op(AlgorithmTypes::DEV_OP_NONE);
    alg().Initialize();
    ASSERT_EQ(alg().PowerUp(), 0);
  }
  int erase() {
    host().set_current_op(AlgorithmTypes::DEV_OP_ERASE);
    return alg().Erase();
  }
  // Every window of the job, or the windows of blocks [first, first + count).
  int program(u32 source = kStreamed) { return program(source, 0, host().image_blocks()); }
  int verify(u32 source = kStreamed) { return verify(source, 0, host().image_blocks()); }
  int program(u32 source, u32 first, u32 count, AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_PROGRAM) {
    host().set_current_op(op);
    return each_window(source, first, count, [&](sim::RequestWindow& w) { return alg().Program(w.info); });
  }
  int verify(u32 source, u32 first, u32 count, AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_VERIFY) {
    host().set_current_op(op);
    return each_window(source, first, count, [&](sim::RequestWindow& w) { return alg().Verify(w.info); });
  }
  // One request over a window the test builds (its data source 4).
  int program_window(sim::RequestWindow& w) {
    host().set_current_op(AlgorithmTypes::DEV_OP_PROGRAM);
    host().begin_request(w);
    const int r = alg().Program(w.info);
    host().end_request();
    return r;
  }
  int verify_window(sim::RequestWindow& w) {
    host().set_current_op(AlgorithmTypes::DEV_OP_VERIFY);
    host().begin_request(w);
    const int r = alg().Verify(w.info);
    host().end_request();
    return r;
  }

  // What a socket's device holds: its pages with spare bytes, block after block.
  std::vector<u8> dump(int dut) {
    std::vector<u8> out;
    board().socket(dut)->dump(out);
    return out;
  }

 private:
  template <class Call>
  int each_window(u32 source, u32 first, u32 count, Call call) {
    std::vector<sim::RequestWindow> windows = host().request_windows(first, count);
    for (sim::RequestWindow& w : windows) w.info.data_source = source;
    return sim::test::run_windows(host(), std::move(windows), call);
  }

  sim::test::Rig rig_;
};

// ---- Readers of the devices ----

using sim::test::device_mismatch;
using sim::test::skip_map;

inline std::string check_sockets(StreamRig& r, u32 first, u32 count) {
  std::string t;
  const sim::Job& job = r.job();
  for (int dut = 0; dut < 4; ++dut) {
    const auto map = skip_map(job.board.sockets[dut].bad_blocks, job.board.device.blocks, first + count);
    t += device_mismatch(r.board(), dut, r.host().image(), map, first, count);
  }
  return t;
}

using sim::test::fails_text;
using sim::test::programmed_pages;

// Mass-storage calls of one mode, in order.
inline std::vector<sim::MassStorageCall> ms_calls(StreamRig& r, int mode) {
  std::vector<sim::MassStorageCall> out;
  for (const auto& c : r.host().mass_storage()->calls())
    if (c.mode == mode) out.push_back(c);
  return out;
}

}  // namespace streamtest
