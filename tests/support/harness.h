// The test rig: one job's board, host and load module. It builds the board (attached to
// the bus), the host, starts the module and does the handshake; at the end it destroys
// the algorithm object and checks that the static pool and the host memory are empty, that
// the general heap holds what it held at the start, and that the board's checkers found
// nothing the test did not expect (gtest failures). Without a module (RigOptions) the
// same end checks run on whatever the test built on the board and host.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "job.h"
#include "module_link.h"
#include "sim_host.h"

class ZPAlgorithm;

namespace sim::test {

// This build's device cut to 256 blocks in four sockets, an accelerated FPGA of revision 6
// on a type 1 board, a random image of image_blocks blocks, no special features.
Job small_job(u32 image_blocks = 4, u32 seed = 1);

struct RigOptions {
  bool load_module = true;     // start the module and do the handshake
  bool expect_connect = true;  // a failed handshake fails the test
};

class Rig {
 public:
  explicit Rig(const Job& job = small_job(), RigOptions options = {});
  Rig(const BoardConfig& config, std::map<std::string, FeatureValue, std::less<>> features,
      RigOptions options = {});
  // finish() unless the test called it.
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Board& board() { return *board_; }
  SimHost& host() { return *host_; }
  const Job& job() const { return job_; }
  ModuleLink& link() { return link_; }
  // The algorithm object the handshake handed over (null without a module).
  ZPAlgorithm* algorithm() const { return link_.algorithm(); }
  bool connected() const { return link_.algorithm() != nullptr; }

  // Findings the test expects: any number of this kind passes.
  void allow_findings(FindingKind kind);
  // Exactly count findings of this kind must be present at the end.
  void expect_findings(FindingKind kind, std::size_t count);

  // Ends the module's life (destroy signal, its answer, the process ended) and checks
  // the pool, the host memory and the findings. Runs once.
  void finish();

  // ---- What the algorithm did ----
  const std::vector<std::string>& event_log() const { return host_->event_log(); }
  bool event_log_contains(std::string_view text) const;
  const std::vector<SocketFail>& socket_fails() const { return host_->socket_fails(); }
  const std::vector<std::string>& hw_calls() const { return host_->hw_calls(); }
  static std::string debug_output();
  std::string findings_text() const;

 private:
  void start(const RigOptions& options);

  Job job_;
  std::unique_ptr<Board> board_;
  std::unique_ptr<SimHost> host_;
  ModuleLink link_;
  std::map<FindingKind, std::size_t> expected_;  // kind -> exact count
  std::vector<FindingKind> allowed_;
  bool finished_ = false;
  std::size_t heap_blocks_at_start_ = 0;
};

}  // namespace sim::test
