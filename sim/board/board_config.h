// What a simulated board is built from: its type, its FPGA, the NAND device in its sockets
// and the fault plan. The job file and the tests fill it in; the board reads it once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "nandtypes.h"

namespace sim {

enum class FpgaKind {
  standard,         // version 0x0008 to 0x0FFF, CPU-driven cycles only
  x16_tsop,         // version 0xF019
  accelerated,      // version 0xF111 (or 0xF110), page state machine from revision 3
  streaming,        // version 0xF112, page state machine and loader
};

struct FpgaConfig {
  FpgaKind kind = FpgaKind::accelerated;
  u16 version = 0xF111;  // low 16 bits of REG_FPGA_VERSION
  u8 revision = 6;       // bits 24 to 31 of REG_FPGA_VERSION
};

// Datasheet-typical times of one die, in nanoseconds.
struct NandTiming {
  u64 read_ns = 25'000;
  u64 program_ns = 250'000;
  u64 erase_ns = 2'000'000;
  u64 reset_ns = 5'000;
};

// Geometry and identity of the NAND package in every populated socket.
struct NandGeometry {
  u32 bus_width = 16;          // 8 or 16
  u32 main_bytes = 4096;       // per page, in bytes
  u32 spare_bytes = 128;       // per page, in bytes
  u32 pages_per_block = 64;
  u32 blocks = 4096;           // blocks of the whole package (all dies)
  u32 dies = 1;                // each die has its own chip enable and blocks / dies blocks
  std::vector<u16> id_words = {0x00AD, 0x00B3};  // answered after 90 00, per die
  std::vector<u32> die_ce_pins = {0x08};         // programmer pin of each die's chip enable
  u32 partial_programs = 4;    // programs a page takes before the checker objects
  NandTiming timing;
  // One-time-programmable area behind an entry sequence (empty: the device has none).
  std::vector<u8> otp_entry_cmds;
  u32 otp_pages = 0;

  u32 page_bytes() const { return main_bytes + spare_bytes; }
  u32 blocks_per_die() const { return blocks / dies; }
};

// The faults one socket's device shows.
struct SocketFaults {
  std::vector<std::pair<u32, u32>> program_fail;      // (block, page): status reports fail
  std::vector<std::pair<u32, u32>> program_no_stick;  // (block, page): reports pass, stores nothing
  std::vector<u32> erase_fail;                        // blocks whose erase reports fail
  bool stuck_busy = false;                            // never becomes ready
  u32 slow_busy_factor = 1;                           // busy times multiplied by this
  struct BitFlip {
    u32 block;
    u32 page;
    u32 byte;  // byte of the page, spare bytes included
    u8 mask;   // bits inverted when read
  };
  std::vector<BitFlip> read_bit_flips;
  std::vector<u16> id_words;                          // non-empty: answered instead of the device's
  bool write_protect = false;                         // status shows write protection
};

struct SocketSetup {
  bool empty = false;                // no device: the socket reads all ones
  bool skip = false;                 // left out of the job from the start
  std::vector<u32> bad_blocks;       // factory bad blocks (0x00 in first, second and last pages)
  SocketFaults faults;
  bool record_commands = false;      // the dies keep a record of their page operations (tests)
};

// Faults of the FPGA.
struct FpgaFaults {
  struct StuckBits {
    u32 address;   // bus address of the register or page-memory word
    u32 stuck_one;  // bits that always read 1
    u32 stuck_zero; // bits that always read 0
  };
  std::vector<StuckBits> stuck;
  bool sm_stuck = false;      // page state machine never goes idle
  bool sm_timeout = false;    // page state machine reports a time-out on every socket
  bool loader_error = false;  // the loader reports an error
};

struct BoardConfig {
  int type = 1;  // 1: FPGA on chip select 3; 2: on chip select 0; 0: unknown board
  FpgaConfig fpga;
  NandGeometry device;
  std::array<SocketSetup, 4> sockets;  // index = DUT index 0..3 (host socket 4 - index)
  FpgaFaults fpga_faults;
};

}  // namespace sim
