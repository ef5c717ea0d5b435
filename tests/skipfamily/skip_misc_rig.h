// What the tests of the private-area, no-map, navigation, read-back, EMP, block-0-only and
// fixed-block-0 schemes share: jobs of a scheme on a geometry with bad blocks per socket,
// and the transcript of a power-up's failing rules (event-log lines and failure reports in
// the order the scheme made them).
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "device_pages.h"
#include "geometries.h"
#include "scheme_rig.h"

namespace skipmisc {

using fixtures::Geometry;
using Settings = std::map<std::string, sim::FeatureValue, std::less<>>;
using BadSets = std::array<std::vector<u32>, 4>;  // by DUT index

// This build's device at full size, for the numbers the schemes' definitions use.
inline const Geometry kBuildFull = fixtures::record_geometry("x16-4096");

// A job of scheme id on g with the settings and each DUT's factory bad blocks.
inline sim::Job scheme_job(u32 id, const Geometry& g, const Settings& settings = {}, const BadSets& bad = {},
                           u32 image_blocks = 4) {
  sim::Job job = fixtures::make_job(g, image_blocks);
  job.special_features["Bad block handling type"] = id;
  for (const auto& [key, value] : settings) job.special_features[key] = value;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

// Event-log lines ("log <line>") and failure reports ("fail op=.. duts=.. addr=.. value=..")
// in the order they were made, from the moment it is built.
class Transcript {
 public:
  explicit Transcript(sim::SimHost& host) : host_(host), first_fail_(host.socket_fails().size()) {
    host_.on_event([this](const std::string& line) { lines_.push_back({line, host_.socket_fails().size()}); });
  }
  ~Transcript() { host_.on_event({}); }
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    const auto& fails = host_.socket_fails();
    std::size_t next = first_fail_;
    for (const Line& l : lines_) {
      for (; next < l.fails_before; ++next) out.push_back(fail_entry(fails[next]));
      out.push_back("log " + l.text);
    }
    for (; next < fails.size(); ++next) out.push_back(fail_entry(fails[next]));
    return out;
  }

  static std::string fail_entry(const sim::SocketFail& f) {
    return "fail op=" + std::to_string(static_cast<int>(f.op)) + " duts=" + std::to_string(f.duts) +
           " addr=" + std::to_string(f.addr) + " value=" + std::to_string(f.value);
  }

 private:
  struct Line {
    std::string text;
    std::size_t fails_before;
  };
  sim::SimHost& host_;
  std::size_t first_fail_;
  std::vector<Line> lines_;
};

// "fail ..." of the read operation, the socket mask, address 0 and the value.
inline std::string read_fail(u32 duts, u32 value = 1) {
  return Transcript::fail_entry({AlgorithmTypes::DEV_OP_READ, static_cast<u8>(duts), 0, static_cast<u16>(value)});
}

// Per DUT the physical blocks of image blocks [0, count).
inline std::array<std::vector<u32>, 4> translations(BadBlockMgr& s, u32 count) {
  std::array<std::vector<u32>, 4> out;
  for (u32 b = 0; b < count; ++b) {
    u32 phys[4] = {b, b, b, b};
    s.BlockNumTranslate(b, phys);
    for (int d = 0; d < 4; ++d) out[static_cast<std::size_t>(d)].push_back(phys[d]);
  }
  return out;
}

}  // namespace skipmisc
