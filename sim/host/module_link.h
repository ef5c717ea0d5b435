// The host's side of the load module's life: start its main process, hand it the host
// interface with the connect signal and take the algorithm object from the answer; at the
// end ask it to destroy the object, wait for the answer and end the process. Used by the
// job runner and the test rig.
#pragma once

#include <string>

#include "rtos.h"

class FlashProgAPI;
class ZPAlgorithm;

namespace sim {

// Name of the module's main process (the module's identity).
constexpr const char* module_process_name = "7281905E";

class ModuleLink {
 public:
  using Entry = void (*)();

  // entry: the module's main process; null means the load module's lm_alg_main.
  explicit ModuleLink(Entry entry = nullptr);
  // Ends the process if it still runs (after destroy() when connect() succeeded).
  ~ModuleLink();
  ModuleLink(const ModuleLink&) = delete;
  ModuleLink& operator=(const ModuleLink&) = delete;

  // Starts the main process and does the handshake. False, with error() saying why, when
  // no module is linked in or no answer came within timeout_ms of simulated time (the
  // module could not create its algorithm object).
  bool connect(FlashProgAPI* host, rtos::OSTIME timeout_ms = 1000);
  ZPAlgorithm* algorithm() const { return algorithm_; }

  // Sends the destroy signal and waits for its answer; false (error() says why) when none
  // came. The process keeps running until kill().
  bool destroy(rtos::OSTIME timeout_ms = 1000);
  // Ends the main process (its pending receive unwinds) and waits for its thread.
  void kill();

  bool started() const { return pid_ != 0; }
  rtos::PROCESS process() const { return pid_; }
  const std::string& error() const { return error_; }

 private:
  Entry entry_;
  rtos::PROCESS pid_ = 0;
  ZPAlgorithm* algorithm_ = nullptr;
  bool destroyed_ = false;
  std::string error_;
};

}  // namespace sim
