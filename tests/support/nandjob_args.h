// The job runner's command line run in-process: nandjob_main with the arguments after the
// program's name, its output and error output into the streams given.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runner.h"

namespace sim::test {

inline int nandjob_with_args(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  args.insert(args.begin(), "nandjob");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return nandjob_main(static_cast<int>(args.size()), argv.data(), out, err);
}

}  // namespace sim::test
