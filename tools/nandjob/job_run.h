// Runs one job on a simulated programmer: board, host, load module, operations, results.
#pragma once

#include <iosfwd>
#include <string>

#include "job.h"
#include "job_report.h"
#include "module_link.h"
#include "sim_host.h"

struct RunOptions {
  std::string dump_dir;   // non-empty: write DIR/socketN.bin for the populated sockets
  std::string read_file;  // non-empty: write the image read back
  bool progress = false;  // a progress line with a percentage (only on a terminal)
  std::ostream* progress_out = nullptr;  // where the progress line goes; null: out
  bool quiet = false;     // no event log: the result lines only
  bool verbose = false;   // also the algorithm's debug channel and every checker finding
  bool json = false;      // out gets one JSON document (job_report.h) instead of lines
  // The load module's main process; null: the algorithm linked into this program, whose
  // device records are then made to describe the job's device record.
  sim::ModuleLink::Entry module = nullptr;
};

// Runs the job and answers the exit status (NandjobStatus). The event log, the result line
// of every socket and the simulated device time go to out, errors and warnings to err.
// --dump and --read are checked before the board is built; a problem with them ends the
// job there.
int run_job(const sim::Job& job, const RunOptions& options, std::ostream& out, std::ostream& err);

// Ctrl-C while a job runs: the host's abort flag is raised, so the algorithm's next
// SysEvtChk answers nonzero and the job ends as stopped; while the output files are
// written, the file being written is given up. A second Ctrl-C ends the program.
void install_stop_handler();
void remove_stop_handler();
