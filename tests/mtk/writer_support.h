// The MTK Android writer (238) and its skip copy (242) in this group's tests: the marker
// block's pages as the writer's layout defines them, and the image found on the devices.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gbbm_job.h"
#include "scheme_rig.h"

namespace mtktest {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::Bytes;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using gbbmtest::with_blocks;
using opstest::Mode;

// A device geometry and the engine's mode for a table of device cases.
struct DeviceCase {
  const char* name;
  Geometry g;
  Mode mode;
};

inline void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

inline constexpr u32 kWriter = 238;
inline constexpr u32 kSkipCopy = 242;

// The writer's text pages: every byte FF, main bytes 0-40 the text with its zero, page byte
// main + 2 x mark position 00, and on a 16-bit device the bytes of each pair in main bytes
// 0-41 exchanged.
inline Bytes text_page(const Geometry& g, u32 mark_pos) {
  Bytes b(g.page_bytes(), 0xFF);
  const char text[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
  static_assert(sizeof text == 41);
  std::memcpy(b.data(), text, sizeof text);
  b[g.main_bytes + 2 * mark_pos] = 0x00;
  if (g.bus_width == 16)
    for (std::size_t i = 0; i < 42; i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

// The list page: the listed bad blocks as 32-bit big-endian numbers from byte 0, then 00.
inline Bytes list_page(const Geometry& g, const std::vector<u32>& listed) {
  Bytes b(g.page_bytes(), 0x00);
  for (std::size_t i = 0; i < listed.size(); ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + static_cast<std::size_t>(k)] = static_cast<u8>(listed[i] >> (24 - 8 * k));
  return b;
}

// Page p of the marker block on a socket with these listed bad blocks.
inline Bytes marker_page(const Geometry& g, u32 mark_pos, const std::vector<u32>& listed, u32 p) {
  const u32 ppb = g.pages_per_block;
  if (p == 0 || p == 1 || p + 4 == ppb || p + 2 == ppb) return text_page(g, mark_pos);
  if (p + 1 == ppb) return list_page(g, listed);
  return Bytes(g.page_bytes(), 0xFF);
}

// "" when the device's block holds the marker block's pages, else the first difference.
template <class View>
std::string marker_mismatch(const View& device, const Geometry& g, u32 block, u32 mark_pos, const std::vector<u32>& listed) {
  for (u32 p = 0; p < g.pages_per_block; ++p) {
    const auto got = device(block, p);
    const Bytes want = marker_page(g, mark_pos, listed, p);
    if (!std::equal(got.begin(), got.end(), want.begin(), want.end())) {
      const auto at = std::mismatch(want.begin(), want.end(), got.begin());
      return "block " + std::to_string(block) + " page " + std::to_string(p) + " byte " +
             std::to_string(at.first - want.begin());
    }
  }
  return "";
}

// The image blocks 0 .. count - 1 on their blocks of the map, page by page: "" or the first
// that differs.
inline std::string image_mismatch(const DeviceJob& job, const Geometry& g, int d, const std::vector<u32>& map, u32 count) {
  for (u32 k = 0; k < count; ++k)
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      const auto got = job.page(d, map[k], p);
      const Bytes want = job.image_view(k, p);
      if (!std::equal(got.begin(), got.end(), want.begin(), want.end()))
        return "image block " + std::to_string(k) + " page " + std::to_string(p);
    }
  return "";
}

using sim::test::failures_mismatch;

// A set-up's answer against the refusal expected (code 0: none): "" or what differs.
inline std::string refusal_mismatch(const std::optional<sim::HostError>& e, u32 code, const std::string& message,
                                    const std::string& file) {
  if (code == 0) return e ? "refused: " + e->text() : "";
  if (!e) return "not refused";
  if (e->code != code || e->message != message || e->file != file) return "refused with " + e->text();
  return "";
}

}  // namespace mtktest
