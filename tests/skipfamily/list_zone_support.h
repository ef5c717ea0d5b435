// What the tests of the list-page, zone, required-good and MLC schemes share: the event-log
// lines and failure reports of a host in the order they came, and readers of the devices
// written from the skip rule.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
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

// ---- A reader of list pages, from their layout ----

struct ListLayout {
  const char* signature;
  bool two_count_bytes;  // 72: n + 1 in bytes 16 and 17; 53: (n + 1) modulo 256 in byte 16
  u32 entries_at;        // 53: 19; 72: 20
};

inline const ListLayout kMode4{"NAND128MMODE4", false, 19};
inline const ListLayout kMode5{"NAND002GMODE5", true, 20};

inline const ListLayout& layout_of(u32 id) { return id == 53 ? kMode4 : kMode5; }

// The page's bytes as the list's byte string: a 16-bit device holds word k as the string's
// bytes 2k (low) and 2k + 1 (high); the device view gives each word high byte first.
inline std::vector<u8> list_bytes(std::span<const u8> device, u32 bus_width) {
  std::vector<u8> b(device.begin(), device.end());
  if (bus_width == 16)
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

// The list a page holds, or why it holds none: "" and the blocks in `entries`.
inline std::string read_list(const ListLayout& l, const std::vector<u8>& b, std::vector<u32>& entries) {
  entries.clear();
  if (b.size() < l.entries_at) return "page too short";
  if (std::string(b.begin(), b.begin() + 13) != l.signature) return "no signature";
  if (b[13] != 0x00 || b[14] != 0xFF || b[15] != 0xFF) return "bytes 13 to 15";
  for (u32 i = l.two_count_bytes ? 18 : 17; i < l.entries_at; ++i)
    if (b[i] != 0x00) return "byte " + std::to_string(i) + " is not 0";
  // 53's count runs modulo 256: the entries end where the bytes turn erased.
  const u32 count = l.two_count_bytes ? static_cast<u32>(b[16] | b[17] << 8) : b[16];
  std::size_t at = l.entries_at;
  for (u32 n = 1; at + 1 < b.size() && (l.two_count_bytes ? n < count : !(b[at] == 0xFF && b[at + 1] == 0xFF)); ++n) {
    entries.push_back(static_cast<u32>(b[at] | b[at + 1] << 8));
    at += 2;
  }
  if (((entries.size() + 1) & (l.two_count_bytes ? 0xFFFFu : 0xFFu)) != count)
    return "count " + std::to_string(count) + " for " + std::to_string(entries.size()) + " entries";
  for (; at < b.size(); ++at)
    if (b[at] != 0xFF) return "byte " + std::to_string(at) + " after the list is not erased";
  return "";
}

inline std::vector<u32> good_blocks(const std::vector<u32>& bad, u32 blocks) {
  std::vector<u32> good;
  for (u32 b = 0; b < blocks; ++b)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) good.push_back(b);
  return good;
}

inline std::string safe_name(std::string t) {
  for (char& c : t)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return t;
}

}  // namespace skipfam
