// The MTK QRV/KB7/JN4 schemes (178, 185) in this group's tests: a job of keys, an image
// built in the test and the sockets' bad blocks on the simulated programmer, and the
// check of every socket's device against the placement and pages of mtk_qrv_device.h.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device_pages.h"
#include "gbbm_job.h"
#include "mtk_qrv_device.h"
#include "scheme_rig.h"

namespace qrvtest {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using qrvdev::Bytes;
using qrvdev::kNone;

inline constexpr u32 kQrv = 178;
inline constexpr u32 kV306 = 185;

inline qrvdev::Geo geo_of(const Geometry& g) { return {g.main_bytes, g.spare_bytes, g.pages_per_block, g.blocks, g.bus_width}; }

inline Features features_of(const qrvdev::Keys& k, u32 allowed) {
  Features f{{"Bad block handling type", k.v306 ? kV306 : kQrv}, {"BB: max allowed", allowed}};
  for (const auto& [key, v] : k.features()) f[key] = v;
  return f;
}

// One job: keys, the image (little-endian view) and the sockets' bad blocks.
struct QrvJob {
  Geometry g;
  qrvdev::Keys k;
  qrvdev::Image im;
  BadSets bad;
  u32 allowed = 20;
};

inline DeviceJob device_job(const QrvJob& j, const Features& extra = {}) {
  const Bytes file = j.im.file();
  const u32 blocks = static_cast<u32>(file.size() / qrvdev::Geo(geo_of(j.g)).block_bytes());
  return DeviceJob(j.g, blocks, features_of(j.k, j.allowed), j.bad, {.extra = extra, .edit = [file](sim::Job& job) {
                     job.image.random = false;
                     job.image.bytes = file;
                   }});
}

// What the definition expects of the job's power-up.
struct Expected {
  qrvdev::Layout layout;
  std::array<qrvdev::Socket, 4> sockets;
  std::array<std::string, 4> lines;  // failure lines ("" passes)
  std::vector<bool> selected;        // after the power-up took the unmapped blocks out
  u32 prog = 0;
};

inline Expected expected_of(const QrvJob& j, u32 img_blocks) {
  Expected e;
  const qrvdev::Geo g = geo_of(j.g);
  const qrvdev::Words words = qrvdev::words_of(j.im.b);
  e.layout = qrvdev::layout_of(j.k, g, words);
  e.prog = std::min(img_blocks, g.blocks - j.allowed);
  bool format3 = false;
  for (int d = 0; d < 4; ++d) {
    std::vector<u32> list = j.bad[d];
    if (list.size() > j.allowed) {
      e.lines[d] = "To many bad blocks on Skt" + std::to_string(4 - d) + ", need:" + std::to_string(j.allowed + 2) + " blocks";
      e.sockets[d].fails = true;
      continue;
    }
    if (!list.empty() && list[0] == 0) {
      e.lines[d] = "Block 0 is bad on Skt" + std::to_string(4 - d);
      e.sockets[d].fails = true;
      continue;
    }
    e.sockets[d] = qrvdev::place(j.k, e.layout, g, list, d, words, j.im.b.size(), j.allowed, format3);
    if (!e.sockets[d].fails) {
      const std::string twice = qrvdev::one_home(e.sockets[d], e.layout.selected, e.prog, g.blocks, d);
      if (!twice.empty()) {
        e.sockets[d].fails = true;
        e.sockets[d].reason = twice;
      }
    }
    e.lines[d] = e.sockets[d].fails ? e.sockets[d].reason : "";
  }
  e.selected = e.layout.selected;
  for (u32 b = 0; b < e.prog; ++b)
    for (int d = 0; d < 4; ++d)
      if (!e.sockets[d].fails && e.sockets[d].map[b] == kNone) e.selected[b] = false;
  return e;
}

// "" when every passing socket's device holds the expected pages: each selected image block
// on its block, every rebuilt page as the definition builds it, every other page the
// image's.
inline std::string device_mismatch(const DeviceJob& job, const QrvJob& j, const Expected& e, u32 img_blocks) {
  const qrvdev::Geo g = geo_of(j.g);
  for (int d = 0; d < 4; ++d) {
    const qrvdev::Socket& o = e.sockets[d];
    if (o.fails) continue;
    for (u32 b = 0; b < std::min(e.prog, img_blocks); ++b) {
      if (!e.selected[b]) continue;
      for (u32 p = 0; p < g.ppb; ++p) {
        Bytes want(j.im.b.begin() + static_cast<long>(b * g.block_bytes() + p * g.page()),
                   j.im.b.begin() + static_cast<long>(b * g.block_bytes() + (p + 1) * g.page()));
        qrvdev::expected_page(j.k, e.layout, g, o, j.im.b, b, p, want);
        const Bytes dev = qrvdev::le_view(Bytes(job.page(d, o.map[b], p).begin(), job.page(d, o.map[b], p).end()), g);
        if (dev != want) {
          const auto at = std::mismatch(dev.begin(), dev.end(), want.begin());
          return "DUT " + std::to_string(d) + " image block " + std::to_string(b) + " page " + std::to_string(p) + " on block " +
                 std::to_string(o.map[b]) + " byte " + std::to_string(at.first - dev.begin());
        }
      }
    }
  }
  return "";
}

// The failure reports in order (the framework's first, then the scheme's by socket), each
// line as often in the event log as sockets expect it.
inline std::string failures_mismatch(DeviceJob& job, const Expected& e) {
  std::vector<int> order;
  for (bool framework : {true, false})
    for (int d = 0; d < 4; ++d)
      if (!e.lines[d].empty() && (e.lines[d].rfind("To many", 0) == 0) == framework) order.push_back(d);
  const auto& fails = job.host().socket_fails();
  if (fails.size() != order.size()) return "reports: " + sim::test::fails_text(fails);
  const auto& log = job.host().event_log();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int d = order[i];
    if (!sim::test::same_fail(fails[i], {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}))
      return "reports: " + sim::test::fails_text(fails);
    const auto want = std::count(e.lines.begin(), e.lines.end(), e.lines[d]);
    if (std::count(log.begin(), log.end(), e.lines[d]) != want) {
      std::string all;
      for (const std::string& l : log) all += "[" + l + "]";
      return "not " + std::to_string(want) + " line \"" + e.lines[d] + "\" in " + all;
    }
  }
  return "";
}

}  // namespace qrvtest
