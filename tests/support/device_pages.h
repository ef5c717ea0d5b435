// Readers of what the simulated devices hold, written from the skip rule and the image
// file's layout, and the failure reports as text for test messages.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "board.h"
#include "image.h"
#include "nand_package.h"
#include "sim_host.h"

namespace sim::test {

// The skip rule from block start: an image block k below start lies on block k, image
// block k from start on the (k - start)-th block from start that is not bad (bad blocks
// below start do not count). Image blocks the device's good blocks cannot hold are left
// out, so the map is shorter than count.
inline std::vector<u32> skip_map(const std::vector<u32>& bad, u32 blocks, u32 count, u32 start = 0) {
  std::vector<u32> map;
  for (u32 k = 0; k < start && k < count; ++k) map.push_back(k);
  for (u32 b = start; b < blocks && map.size() < count; ++b)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) map.push_back(b);
  return map;
}

// Page `page` of image block `block`: its main and spare bytes in the image file's layout.
inline std::vector<u8> image_page(const Image& image, const NandGeometry& g, u32 block, u32 page) {
  std::vector<u8> bytes(g.page_bytes());
  image.copy((static_cast<u64>(block) * g.pages_per_block + page) * g.page_bytes(), bytes.data(), bytes.size());
  return bytes;
}

// The bytes a page must hold (main and spare, the image file's layout), by image block
// and page.
using PageBytes = std::function<std::vector<u8>(u32 block, u32 page)>;

// The first page of image blocks [first, first + count) that a socket does not hold
// through the map, as text; "" when every page matches byte for byte. A map entry
// 0xFFFFFFFF names no block: that image block is not looked for.
inline std::string device_mismatch(const Board& board, int dut, const PageBytes& page_bytes,
                                   const std::vector<u32>& map, u32 first, u32 count) {
  const NandPackage* p = board.socket(dut);
  if (p == nullptr) return "no device";
  const NandGeometry& g = p->geometry();
  for (u32 k = first; k < first + count; ++k) {
    if (map[k] == 0xFFFFFFFFu) continue;
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      const std::vector<u8> want = page_bytes(k, page);
      const auto got = p->device_page(map[k], page);
      if (!std::equal(want.begin(), want.end(), got.begin(), got.end()))
        return "DUT " + std::to_string(dut) + ": image block " + std::to_string(k) + " page " + std::to_string(page) +
               " on block " + std::to_string(map[k]) + " differs";
    }
  }
  return "";
}

// The same with the image's pages.
inline std::string device_mismatch(const Board& board, int dut, const Image& image, const std::vector<u32>& map,
                                   u32 first, u32 count) {
  const NandPackage* p = board.socket(dut);
  if (p == nullptr) return "no device";
  const NandGeometry& g = p->geometry();
  return device_mismatch(
      board, dut, [&](u32 block, u32 page) { return image_page(image, g, block, page); }, map, first, count);
}

// The same for image blocks [0, count).
inline std::string device_mismatch(const Board& board, int dut, const Image& image, const std::vector<u32>& map,
                                   u32 count) {
  return device_mismatch(board, dut, image, map, 0, count);
}

// Pages of a device block that were programmed since their last erase.
inline u32 programmed_pages(const Board& board, int dut, u32 block) {
  const NandPackage* p = board.socket(dut);
  u32 n = 0;
  for (u32 page = 0; page < p->geometry().pages_per_block; ++page) n += p->program_count(0, block, page) != 0 ? 1 : 0;
  return n;
}

inline bool same_fail(const SocketFail& a, const SocketFail& b) {
  return a.op == b.op && a.duts == b.duts && a.addr == b.addr && a.value == b.value;
}

inline std::string fail_text(const SocketFail& f) {
  char t[96];
  std::snprintf(t, sizeof t, "{op %d, duts 0x%X, addr 0x%X, value 0x%04X}", static_cast<int>(f.op), f.duts, f.addr,
                f.value);
  return t;
}

inline std::string fails_text(const std::vector<SocketFail>& fails) {
  std::string t;
  for (const auto& f : fails) t += fail_text(f) + " ";
  return t.empty() ? "none" : t;
}

// A job's lines and failure reports against one expected line per socket ("": the socket
// passes): each failed socket reported once, with the read operation, its bit, address 0
// and value 1, right after its line, the framework's failures ("To many bad blocks ...")
// first. "" or what differs.
inline std::string failures_mismatch(const SimHost& host, const std::array<std::string, 4>& lines) {
  std::vector<int> order;
  for (bool framework : {true, false})
    for (int d = 0; d < 4; ++d)
      if (!lines[d].empty() && (lines[d].rfind("To many", 0) == 0) == framework) order.push_back(d);
  const auto& fails = host.socket_fails();
  if (fails.size() != order.size()) return "reports: " + fails_text(fails);
  const auto& log = host.event_log();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int d = order[i];
    if (!same_fail(fails[i], {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}))
      return "reports: " + fails_text(fails);
    if (std::count(log.begin(), log.end(), lines[d]) != 1) return "not one line \"" + lines[d] + "\"";
  }
  return "";
}

}  // namespace sim::test
