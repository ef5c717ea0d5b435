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
#include "harness.h"
#include "host_error.h"
#include "image.h"
#include "nand_package.h"

// This build's device records: tests cut the device to the board's block count before
// the module creates its algorithm object.
extern DEVPARMS _parms;
extern StdNandParamsPins alg_params;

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

// image_blocks: the image blocks of the device records (0: the whole device).
inline const sim::Job& cut_records(const sim::Job& job, u32 image_blocks = 0) {
  alg_params.dev_blocks = job.board.device.blocks;
  alg_params.img_blocks = image_blocks != 0 ? image_blocks : job.board.device.blocks;
  return job;
}

template <class Fn>
std::optional<sim::HostError> host_error_of(Fn&& fn) {
  try {
    fn();
  } catch (const sim::HostError& e) {
    return e;
  }
  return std::nullopt;
}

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
    std::vector<sim::RequestWindow> windows = host().request_windows();
    for (sim::RequestWindow& w : windows) {
      host().begin_request(w);
      const int r = call(w);
      host().end_request();
      if (r != 0) return r;
    }
    return 0;
  }

  sim::test::Rig rig_;
};

// ---- Readers of the devices ----

// The skip rule: image block k lies on the k-th block of the socket that is not bad.
inline std::vector<u32> skip_map(const std::vector<u32>& bad, u32 blocks, u32 count) {
  std::vector<u32> map;
  for (u32 b = 0; b < blocks && map.size() < count; ++b)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) map.push_back(b);
  return map;
}

inline std::vector<u8> image_page(const sim::Image& image, const sim::NandGeometry& g, u32 block, u32 page) {
  std::vector<u8> bytes(g.page_bytes());
  image.copy((static_cast<u64>(block) * g.pages_per_block + page) * g.page_bytes(), bytes.data(), bytes.size());
  return bytes;
}

// The first page of a socket that does not hold the image through the map, as text; ""
// when every page of image blocks [0, count) matches byte for byte.
inline std::string device_mismatch(const sim::Board& board, int dut, const sim::Image& image,
                                   const std::vector<u32>& map, u32 count) {
  const sim::NandPackage* p = board.socket(dut);
  if (p == nullptr) return "no device";
  const sim::NandGeometry& g = p->geometry();
  for (u32 k = 0; k < count; ++k) {
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      const std::vector<u8> want = image_page(image, g, k, page);
      const auto got = p->device_page(map[k], page);
      if (!std::equal(want.begin(), want.end(), got.begin(), got.end()))
        return "DUT " + std::to_string(dut) + ": image block " + std::to_string(k) + " page " + std::to_string(page) +
               " on block " + std::to_string(map[k]) + " differs";
    }
  }
  return "";
}

// Pages of a device block that were programmed since their last erase.
inline u32 programmed_pages(const sim::Board& board, int dut, u32 block) {
  const sim::NandPackage* p = board.socket(dut);
  u32 n = 0;
  for (u32 page = 0; page < p->geometry().pages_per_block; ++page) n += p->program_count(0, block, page) != 0 ? 1 : 0;
  return n;
}

inline bool same_fail(const sim::SocketFail& a, const sim::SocketFail& b) {
  return a.op == b.op && a.duts == b.duts && a.addr == b.addr && a.value == b.value;
}

inline std::string fail_text(const sim::SocketFail& f) {
  char t[96];
  std::snprintf(t, sizeof t, "{op %d, duts 0x%X, addr 0x%X, value 0x%04X}", static_cast<int>(f.op), f.duts, f.addr,
                f.value);
  return t;
}

inline std::string fails_text(const std::vector<sim::SocketFail>& fails) {
  std::string t;
  for (const auto& f : fails) t += fail_text(f) + " ";
  return t.empty() ? "none" : t;
}

}  // namespace opstest
