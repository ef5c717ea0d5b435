// The event-log lines and the failure reports of a host in the order the algorithm made
// them, so that a test can ask which line came right before a failure report.
#pragma once

#include <string>
#include <vector>

#include "sim_host.h"

namespace sim::test {

// The event log and the failure reports in the order the algorithm made them.
class HostRecord {
 public:
  explicit HostRecord(sim::SimHost& host) : host_(host) {
    host_.on_event([this](const std::string& line) { lines_.push_back({line, host_.socket_fails().size()}); });
  }
  ~HostRecord() { host_.on_event({}); }
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  // The event-log line posted right before failure report i: the last line posted after
  // report i - 1; null when there is none.
  const std::string* line_before(std::size_t i) const {
    const std::string* line = nullptr;
    for (const Line& l : lines_) {
      if (l.reports_before == i) line = &l.text;
    }
    return line;
  }

 private:
  struct Line {
    std::string text;
    std::size_t reports_before;
  };
  sim::SimHost& host_;
  std::vector<Line> lines_;
};

}  // namespace sim::test
