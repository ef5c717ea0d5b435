// Driving an operation as the host does: one request per window of the job.
#pragma once

#include <vector>

#include "sim_host.h"

namespace sim::test {

// Opens each window in turn, makes the call in it and closes it; stops at the first call
// that answers non-zero and returns that answer (0: every window passed).
template <class Call>
int run_windows(SimHost& host, std::vector<RequestWindow> windows, Call call) {
  for (RequestWindow& w : windows) {
    host.begin_request(w);
    const int r = call(w);
    host.end_request();
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace sim::test
