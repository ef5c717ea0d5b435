// Drives a NAND package through its cycle interface the way the engine does: command,
// address and data cycles of reset, status, ID, read, program and erase. The address form
// (column and row cycles) is worked out here from the geometry, independently of the model.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nand_package.h"
#include "simclock.h"

namespace nandtest {

using sim::NandGeometry;
using sim::NandPackage;

inline NandGeometry geometry(u32 bus, u32 main, u32 spare, u32 pages, u32 blocks, u32 dies = 1) {
  NandGeometry g;
  g.bus_width = bus;
  g.main_bytes = main;
  g.spare_bytes = spare;
  g.pages_per_block = pages;
  g.blocks = blocks;
  g.dies = dies;
  return g;
}

// This build's device cut to few blocks, and the small layouts of the fixtures.
inline NandGeometry large16(u32 blocks = 64) { return geometry(16, 4096, 128, 64, blocks); }
inline NandGeometry large8(u32 blocks = 64) { return geometry(8, 2048, 64, 64, blocks); }
inline NandGeometry small8(u32 blocks = 64) { return geometry(8, 512, 16, 32, blocks); }
inline NandGeometry small16(u32 blocks = 64) { return geometry(16, 512, 16, 32, blocks); }

class Bus {
 public:
  explicit Bus(NandPackage& p) : pkg(p), g(p.geometry()) {}

  NandPackage& pkg;
  const NandGeometry& g;

  u32 word_bytes() const { return g.bus_width / 8; }
  bool small() const { return g.main_bytes <= 512; }
  u32 row_cycles() const {
    const u64 rows = static_cast<u64>(g.blocks_per_die()) * g.pages_per_block;
    return rows > 65536 ? 3 : 2;
  }
  u32 row(u32 block, u32 page) const { return block * g.pages_per_block + page; }

  void cmd(u8 c) { pkg.command(c); }
  void addr(u8 b) { pkg.address(b); }
  void column_row(u32 column, u32 row, int extra = 0) {
    addr(static_cast<u8>(column));
    if (!small()) addr(static_cast<u8>(column >> 8));
    rows(row, extra);
  }
  void rows(u32 row, int extra = 0) {
    const int n = static_cast<int>(row_cycles()) + extra;
    for (int k = 0; k < n; ++k) addr(static_cast<u8>(row >> (8 * k)));
  }

  // Waits on R/B, advancing the simulated clock; returns the time it took.
  u64 wait(u64 limit_ns = 100'000'000) {
    const u64 start = rtos::now_ns();
    while (!pkg.ready() && rtos::now_ns() - start < limit_ns) rtos::advance_ns(1000);
    return rtos::now_ns() - start;
  }
  u16 status() {
    cmd(0x70);
    return pkg.read_data();
  }
  void reset() {
    cmd(0xFF);
    wait();
  }
  std::vector<u16> id(int n) {
    cmd(0x90);
    addr(0x00);
    std::vector<u16> out;
    for (int i = 0; i < n; ++i) out.push_back(pkg.read_data());
    return out;
  }

  static constexpr u32 kToPageEnd = 0xFFFFFFFF;

  // A page read from column (bus units), words bus words, as bytes in page order.
  std::vector<u8> read(u32 row, u32 column = 0, u32 words = kToPageEnd) {
    if (words == kToPageEnd) words = g.page_bytes() / word_bytes() - column;
    cmd(0x00);
    column_row(column, row);
    if (!small()) cmd(0x30);
    wait();
    EXPECT_EQ(status() & 0x40, 0x40);
    cmd(0x00);  // back to the data output
    return data_out(words);
  }
  std::vector<u8> data_out(u32 words) {
    std::vector<u8> out;
    for (u32 i = 0; i < words; ++i) {
      const u16 w = pkg.read_data();
      if (word_bytes() == 2) out.push_back(static_cast<u8>(w >> 8));
      out.push_back(static_cast<u8>(w));
    }
    return out;
  }
  // Programs bytes (page order) from column; returns the status.
  u16 program(u32 row, const std::vector<u8>& bytes, u32 column = 0) {
    cmd(0x80);
    column_row(column, row);
    data_in(bytes);
    cmd(0x10);
    wait();
    return status();
  }
  void data_in(const std::vector<u8>& bytes) {
    for (std::size_t i = 0; i + word_bytes() <= bytes.size(); i += word_bytes())
      pkg.write_data(word_bytes() == 2 ? static_cast<u16>(bytes[i] << 8 | bytes[i + 1]) : bytes[i]);
  }
  u16 erase(u32 block) {
    cmd(0x60);
    rows(row(block, 0));
    cmd(0xD0);
    wait();
    return status();
  }
};

inline std::vector<u8> pattern(std::size_t n, u32 seed) {
  std::vector<u8> v(n);
  u32 x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<u8>(x);
  }
  return v;
}

inline std::vector<u8> bytes_of(std::span<const u8> s) { return {s.begin(), s.end()}; }

// One socket with its checkers and counters, die 0 selected.
struct Socket {
  explicit Socket(const NandGeometry& g, sim::SocketSetup setup = {},
                  std::shared_ptr<sim::PageStore> store = std::make_shared<sim::PageStore>())
      : pkg(g, setup, checkers, cycles, 0, std::move(store)), bus(pkg) {
    pkg.chip_enable(0, true);
  }
  sim::Checkers checkers;
  sim::DeviceCycles cycles;
  NandPackage pkg;
  Bus bus;
};

}  // namespace nandtest
