// References of the MTK file-transfer, FDM 4.5 and Android writer schemes, written from
// their definitions.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reference.h"

namespace conftest {

// ---- The Android writer (238) and its skip copy (242) ----

// Both program one image block more than the skip rule, N = min(image, device - allowed)
// + 1, and read as many. The skip copy places every block by the skip rule from block 0; a
// socket on which block N - 1 lies past the device fails. The writer's block N - 1 is its
// marker block, on the device's last block on every socket; a socket on which that block
// is bad, or on which image block N - 2 reaches it, fails.
inline Reference writer_reference(bool own_marker) {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [own_marker](const Situation& s) {
    Outcome out;
    out.prog = std::min(s.img_blocks, s.g.blocks - s.allowed) + 1;
    out.read = out.prog;
    framework_failures(s, out);
    const u32 last = s.g.blocks - 1;
    const u32 extra = out.prog - 1;
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::vector<u32>& bad = s.bad[static_cast<std::size_t>(d)];
      const std::vector<u32> skip = sim::test::skip_map(bad, s.g.blocks, out.prog);
      char line[96];
      if (!own_marker) {
        if (skip.size() < out.prog) {
          std::snprintf(line, sizeof line, "Image block %u lies beyond the device on Skt%u", extra, host_socket(d));
          fail_with(o, d, line);
          continue;
        }
        o.map = skip;
        continue;
      }
      if (std::binary_search(bad.begin(), bad.end(), last)) {
        std::snprintf(line, sizeof line, "Marker block %u is bad on Skt%u", last, host_socket(d));
        fail_with(o, d, line);
        continue;
      }
      if (extra > 0 && skip[extra - 1] >= last) {
        std::snprintf(line, sizeof line, "Image block %u reaches the marker block %u on Skt%u", extra - 1, last,
                      host_socket(d));
        fail_with(o, d, line);
        continue;
      }
      o.map.assign(skip.begin(), skip.begin() + extra);
      o.map.push_back(last);
    }
    return out;
  };
  if (!own_marker) return r;

  // The marker block's pages, as the device holds them: the text pages (pages 0, 1, ppb - 4
  // and ppb - 2), the list page (the last), all others erased.
  const auto marker_page = [](const Situation& s, const std::vector<u32>& listed, u32 page) {
    const u32 ppb = s.g.pages_per_block;
    std::vector<u8> b(s.g.page_bytes(), 0xFF);
    if (page == 0 || page == 1 || page + 4 == ppb || page + 2 == ppb) {
      const char text[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
      std::memcpy(b.data(), text, sizeof text);  // with its zero
      b[s.g.main_bytes] = 0x00;                  // "BB: mark position" 0: the first spare byte
      if (s.g.bus_width == 16)
        for (std::size_t i = 0; i < 42; i += 2) std::swap(b[i], b[i + 1]);
    } else if (page + 1 == ppb) {
      std::fill(b.begin(), b.end(), 0x00);
      for (std::size_t i = 0; i < listed.size(); ++i) {
        const u32 v = listed[i];
        b[4 * i] = static_cast<u8>(v >> 24);
        b[4 * i + 1] = static_cast<u8>(v >> 16);
        b[4 * i + 2] = static_cast<u8>(v >> 8);
        b[4 * i + 3] = static_cast<u8>(v);
      }
    }
    return b;
  };
  r.page = [marker_page](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block == std::min(s.img_blocks, s.g.blocks - s.allowed)) return marker_page(s, scheme_list(s, dut), page);
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  // The device's last block, read back page by page: the text, the zeroed mark byte, the
  // socket's list as 32-bit big-endian numbers and nothing else.
  r.decode = [marker_page](const Situation& s, const Outcome&, int dut, const PageView& device) -> std::string {
    const std::vector<u32>& listed = s.bad[static_cast<std::size_t>(dut)];
    for (u32 p = 0; p < s.g.pages_per_block; ++p) {
      const auto raw = device(s.g.blocks - 1, p);
      const std::vector<u8> want = marker_page(s, listed, p);
      if (!std::equal(raw.begin(), raw.end(), want.begin(), want.end())) {
        const auto at = std::mismatch(raw.begin(), raw.end(), want.begin());
        return "marker page " + std::to_string(p) + " byte " + std::to_string(at.first - raw.begin());
      }
    }
    return "";
  };
  return r;
}

}  // namespace conftest
