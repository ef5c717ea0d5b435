// What the tests of the list-page, zone, required-good and MLC schemes share: the event-log
// lines and failure reports of a host in the order they came, and readers of the devices
// written from the skip rule.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "device_pages.h"
#include "sim_host.h"

namespace skipfam {

// "fail op 6 duts 0x4 addr 0x0 value 1": a failure report as the tables write it.
inline std::string fail_line(AlgorithmTypes::DEV_OP_E op, u32 duts, u32 addr, u32 value) {
  char t[96];
  std::snprintf(t, sizeof t, "fail op %d duts 0x%X addr 0x%X value %u", static_cast<int>(op), duts, addr, value);
  return t;
}

inline std::string fail_line(const sim::SocketFail& f) { return fail_line(f.op, f.duts, f.addr, f.value); }

// A read failure report of DUT d for its bad blocks: address 0, value 1.
inline std::string read_fail(int d) { return fail_line(AlgorithmTypes::DEV_OP_READ, 1u << d, 0, 1); }

inline std::string log_line(const std::string& text) { return "log " + text; }

// Event-log lines ("log <text>") and failure reports (fail_line) of the host, in the order
// the algorithm made them, from the moment the recorder is made.
class Sequence {
 public:
  explicit Sequence(sim::SimHost& host) : host_(host), fails_at_start_(host.socket_fails().size()) {
    host_.on_event([this](const std::string& line) {
      flush();
      events_.push_back(log_line(line));
    });
  }
  ~Sequence() { host_.on_event({}); }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;

  // Lines that match none of `ignored` (a line starting with one of them is left out); by
  // default the lists of bad blocks ("Skt4 bad blocks= ..." and their further pieces).
  std::vector<std::string> events(const std::vector<std::string>& ignored = {"log Skt", "log  "}) {
    flush();
    std::vector<std::string> out;
    for (const std::string& e : events_) {
      const bool skip = std::any_of(ignored.begin(), ignored.end(), [&](const std::string& p) { return e.rfind(p, 0) == 0; });
      if (!skip) out.push_back(e);
    }
    return out;
  }

 private:
  // Failure reports made since the last look come before the line now posted.
  void flush() {
    const auto& fails = host_.socket_fails();
    for (std::size_t i = fails_at_start_ + seen_; i < fails.size(); ++i, ++seen_) events_.push_back(fail_line(fails[i]));
  }

  sim::SimHost& host_;
  std::size_t fails_at_start_;
  std::size_t seen_ = 0;
  std::vector<std::string> events_;
};

inline std::string safe_name(std::string t) {
  for (char& c : t)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return t;
}

}  // namespace skipfam
