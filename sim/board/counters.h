// Counters of the board: bus accesses by kind, device cycles per socket by kind, polls,
// state-machine starts. Simulated time per operation is kept by the host.
#pragma once

#include <array>

#include "nandtypes.h"

namespace sim {

struct DeviceCycles {
  u64 commands = 0;
  u64 addresses = 0;
  u64 data_writes = 0;
  u64 data_reads = 0;
  u64 programs = 0;   // page programs started
  u64 erases = 0;     // block erases started
  u64 reads = 0;      // page reads started
};

struct Counters {
  u64 loads16 = 0;
  u64 stores16 = 0;
  u64 loads32 = 0;
  u64 stores32 = 0;
  u64 spin_passes = 0;
  u64 polls = 0;            // gang-port loads (status polls and compares)
  u64 sm_starts = 0;        // page state machine starts
  u64 loader_pages = 0;     // mass-storage pages loaded
  std::array<DeviceCycles, 4> device{};  // per DUT index
};

}  // namespace sim
