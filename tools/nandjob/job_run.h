// Runs one job on a simulated programmer: board, host, load module, operations, results.
#pragma once

#include <iosfwd>
#include <string>

#include "job.h"
#include "module_link.h"
#include "sim_host.h"

struct RunOptions {
  std::string dump_dir;   // non-empty: write DIR/socketN.bin for the populated sockets
  std::string read_file;  // non-empty: write the image read back
  bool progress = false;  // a progress line (only on a terminal)
  // The load module's main process; null: the algorithm linked into this program.
  sim::ModuleLink::Entry module = nullptr;
};

// Runs the job and answers the exit status (NandjobStatus). The event log, the result line
// of every socket and the simulated device time go to out, errors to err.
int run_job(const sim::Job& job, const RunOptions& options, std::ostream& out, std::ostream& err);

// The reason a socket failed, from the first failure the algorithm reported for it:
// "program at block 100 page 3, value 0x0001" (addresses are block << 12 | page), or
// "idcheck, address 0x0, value 0x0001" for the operations that name no page.
std::string socket_fail_text(const sim::SocketFail& fail);

// Ctrl-C while a job runs: the host's abort flag is raised, so the algorithm's next
// SysEvtChk answers nonzero and the job ends as stopped.
void install_stop_handler();
void remove_stop_handler();
