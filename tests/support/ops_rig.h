// The engine's device operations on the simulated programmer: the real module in the test
// rig (board, host, handshake), driven as the host drives it (Initialize, PowerUp, the
// operations in request windows, PowerDown), and readers that decode what the simulated
// devices hold, written here from the skip scheme's definition.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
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

namespace opstest {

// Program, verify and blank check run CPU-driven (a standard FPGA) or on the page state
// machine (an accelerated FPGA of revision 6).
enum class Mode { cpu, sm };

inline const char* mode_name(Mode m) { return m == Mode::cpu ? "cpu" : "sm"; }

// This build's device cut to 256 blocks in four sockets, the skip scheme, an image of
// image_blocks generated blocks.
inline sim::Job ops_job(Mode mode, u32 image_blocks, u32 seed = 1) {
  sim::Job job = sim::test::small_job(image_blocks, seed);
  if (mode == Mode::cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  job.special_features["Bad block handling type"] = 1u;
  return job;
}

using sim::test::cut_records;
using sim::test::host_error_of;

class OpsRig {
 public:
  explicit OpsRig(const sim::Job& job, u32 image_blocks = 0) : rig_(cut_records(job, image_blocks)) {}

  sim::test::Rig& rig() { return rig_; }
  sim::SimHost& host() { return rig_.host(); }
  sim::Board& board() { return rig_.board(); }
  const sim::Job& job() const { return rig_.job(); }
  FlashAlg64& alg() { return static_cast<FlashAlg64&>(static_cast<FlashAlg&>(*rig_.algorithm())); }

  void power_up() {
    host().set_current_op(AlgorithmTypes::DEV_OP_NONE);
    alg().Initialize();
    alg().PowerUp();
  }
  void power_down() {
    host().set_current_op(AlgorithmTypes::DEV_OP_NONE);
    alg().PowerDown();
  }
  int erase() {
    host().set_current_op(AlgorithmTypes::DEV_OP_ERASE);
    return alg().Erase();
  }
  int blank_check() {
    host().set_current_op(AlgorithmTypes::DEV_OP_BLANKCHECK);
    return alg().BlankCheck();
  }
  int program(AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_PROGRAM) {
    host().set_current_op(op);
    return each_window([&](sim::RequestWindow& w) { return alg().Program(w.info); });
  }
  int verify(AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_VERIFY) {
    host().set_current_op(op);
    return each_window([&](sim::RequestWindow& w) { return alg().Verify(w.info); });
  }
  // The image read back from the socket the host reads (dut: its DUT index, -1: the
  // host's choice), in the image file's layout; bytes the engine does not fill stay 0xFF.
  int read(std::vector<u8>& out, int dut = -1) {
    host().set_current_op(AlgorithmTypes::DEV_OP_READ);
    host().set_read_dut(dut);
    out.clear();
    const int result = each_window([&](sim::RequestWindow& w) {
      std::fill(w.data.begin(), w.data.end(), u8{0xFF});
      const int r = alg().Read(w.info);
      out.insert(out.end(), w.data.begin(), w.data.end());
      return r;
    });
    // The read ends on the socket read alone; the host puts every socket back.
    host().ReadPhaseSet(1);
    return result;
  }

 private:
  template <class Call>
  int each_window(Call call) {
    return sim::test::run_windows(host(), host().request_windows(), call);
  }

  sim::test::Rig rig_;
};

// ---- Readers of the devices ----

using sim::test::device_mismatch;
using sim::test::fail_text;
using sim::test::fails_text;
using sim::test::image_page;
using sim::test::programmed_pages;
using sim::test::same_fail;
using sim::test::skip_map;

}  // namespace opstest
