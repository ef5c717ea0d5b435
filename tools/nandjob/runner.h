// The job runner's entry: `nandjob run JOB.toml [--dump DIR] [--read FILE]` and
// `nandjob schemes`. main() only calls nandjob_main; tests call it in-process.
#pragma once

#include <iosfwd>

// Exit statuses of nandjob.
enum NandjobStatus : int {
  NANDJOB_PASSED = 0,      // every socket passed
  NANDJOB_FAILED = 1,      // a socket failed
  NANDJOB_CANNOT_RUN = 2,  // bad command line or job file, or an algorithm error
  NANDJOB_STOPPED = 3,     // stopped by the user (Ctrl-C)
};

int nandjob_main(int argc, char** argv);
int nandjob_main(int argc, char** argv, std::ostream& out, std::ostream& err);
