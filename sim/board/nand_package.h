// One socket's NAND package: one or more dies, each with its own chip enable, driven cycle
// by cycle by the FPGA model. Pages live in a page store shared between the sockets, so
// identical pages are held once (copy on write) and erased pages hold no storage.
//
// What the dies do (nand_die.h has the address and data forms):
// - Commands FF reset, 70 status (0x40 ready, 0x80 not write-protected, 0x01 the last
//   program or erase failed), 90 + 00 ID, 00 + address + 30 read (a small-page die reads
//   after its last address cycle, with 00, 01 and 50 choosing the area), a lone 00 (or 01,
//   50) after 70 resumes the data output, 80 + address + data + 10 program, 60 + rows + D0
//   erase, and the device's OTP entry sequence (the page operations then address the OTP
//   area, row = OTP page, until a reset). Other commands change nothing.
// - Rows are die-local: die d holds device blocks [d x blocks_per_die, (d + 1) x
//   blocks_per_die); a row beyond the die is a nand_address finding and touches nothing.
// - While a die is busy only 70 and FF are taken; another command or an address cycle is a
//   nand_protocol finding, and so is reading page data before the read is done. Reads past
//   the page end answer erased words; data cycles that no program asked for are ignored.
// - A program ANDs the register into the page and counts a partial program; one more than
//   partial_programs is a nand_overprogram finding. Factory marks (0x00 in the first,
//   second and last pages of a bad block) count as no program and survive erases.
// - Several dies selected at once all take the cycles; reading then is bus contention (a
//   nand_protocol finding). No die selected, an empty socket or no supply: reads 0xFFFF.
// - Device blocks and pages of the fault plan are device-wide numbers.
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board_config.h"
#include "checkers.h"
#include "counters.h"
#include "nand_die.h"
#include "nand_store.h"
#include "nandtypes.h"

namespace sim {

class NandPackage {
 public:
  // geometry and setup are copied. checkers and cycles must outlive the package (the board
  // owns them). socket is the DUT index 0..3, used in the checkers' texts. store defaults
  // to the process-wide store, so the board's four sockets share it without passing one.
  NandPackage(const NandGeometry& geometry, const SocketSetup& setup, Checkers& checkers,
              DeviceCycles& cycles, u32 socket = 0, std::shared_ptr<PageStore> store = nullptr);
  ~NandPackage();
  NandPackage(const NandPackage&) = delete;
  NandPackage& operator=(const NandPackage&) = delete;

  // ---- Bus cycles (the FPGA model drives these) ----
  void chip_enable(u32 die, bool selected);  // CE pin of a die (selected = pin low)
  void command(u8 cmd);                       // CLE write cycle on the selected dies
  void address(u8 byte);                      // ALE write cycle on the selected dies
  void write_data(u16 word);                  // data write cycle (8-bit bus: low byte)
  u16 read_data();                            // data read cycle (RE strobe)
  // n data write or read cycles in a row, as n calls of write_data or read_data.
  void write_data_words(const u16* words, u32 n);
  void read_data_words(u16* out, u32 n);
  // R/B of the selected dies (ready when every selected die is ready); with no die
  // selected, the package's shared R/B line (ready when every die is ready).
  bool ready() const;
  bool present() const;  // false for an empty socket: every read answers 0xFFFF
  // Supply of the socket. Off: cycles are ignored, reads answer 0xFFFF. On: every die
  // starts ready with its registers reset; the array keeps its contents.
  void power(bool on);
  bool powered() const { return powered_; }
  // A job operation begins: programs of a page in earlier operations are the job's, not
  // the algorithm's, when together they pass what the device allows.
  void operation_started() { ++operation_; }
  // The first page the job programmed more often than the device allows, on any die ("":
  // none).
  std::string overprogram() const;

  // ---- Read-only views for tests and the job runner ----
  const NandGeometry& geometry() const { return geometry_; }
  u32 dies() const { return static_cast<u32>(dies_.size()); }
  u32 socket() const { return socket_; }
  bool selected(u32 die) const;
  // Main and spare bytes of a page (block die-local), in the image file's byte order.
  std::span<const u8> page(u32 die, u32 block, u32 page) const;
  // The same by device block (die = block / blocks_per_die).
  std::span<const u8> device_page(u32 block, u32 page) const;
  u32 program_count(u32 die, u32 block, u32 page) const;  // partial programs since erase
  u32 erase_count(u32 die, u32 block) const;              // successful erases of the block
  bool erased(u32 die, u32 block, u32 page) const;        // all 0xFF (holds no storage)
  std::span<const u8> otp_page(u32 die, u32 page) const;
  bool in_otp(u32 die) const;                             // die addresses its OTP area
  bool die_ready(u32 die) const;
  const PageStore& store() const { return *store_; }
  // Device blocks up to and including the last one that is not erased (0: all erased).
  u32 used_blocks() const;
  // The page operations die `die` received, in order, when the socket's setup asks for the
  // record (SocketSetup::record_commands); empty otherwise.
  std::vector<NandCommand> commands(u32 die = 0) const;
  // Pages with their spare bytes, block after block, up to used_blocks().
  void dump(std::ostream& out) const;
  void dump(std::vector<u8>& out) const;

 private:
  void route();
  u16 read_data_many();
  void read_data_words_many(u16* out, u32 n);
  void report_contention();
  bool ready_many() const;
  const NandDie& die_at(u32 die) const;

  NandGeometry geometry_;
  SocketSetup setup_;
  Checkers& checkers_;
  DeviceCycles& cycles_;
  u32 socket_;
  bool powered_ = true;
  u32 operation_ = 0;  // job operations begun, for the dies' program counts
  std::shared_ptr<PageStore> store_;       // declared before the dies: outlives their pages
  std::vector<u8> erased_page_;            // page_bytes of 0xFF, the view of an erased page
  const StoredPage* marks_ = nullptr;      // the factory-mark page (all 0x00)
  std::vector<std::unique_ptr<NandDie>> dies_;
  std::vector<bool> selected_;             // chip enable low, per die
  std::vector<NandDie*> route_;            // dies that take the bus cycles (selected, powered)
  NandDie* one_ = nullptr;                 // the only routed die, the common case
  bool contention_reported_ = false;
  std::vector<u16> die_words_;             // one die's words while several drive the bus
};

// The bus path: a few nanoseconds per cycle, no allocation.
inline void NandPackage::command(u8 cmd) {
  ++cycles_.commands;
  if (one_) return one_->command(cmd);
  for (NandDie* d : route_) d->command(cmd);
}

inline void NandPackage::address(u8 byte) {
  ++cycles_.addresses;
  if (one_) return one_->address(byte);
  for (NandDie* d : route_) d->address(byte);
}

inline void NandPackage::write_data(u16 word) {
  ++cycles_.data_writes;
  if (one_) return one_->write_data(word);
  for (NandDie* d : route_) d->write_data(word);
}

inline u16 NandPackage::read_data() {
  ++cycles_.data_reads;
  if (one_) return one_->read_data();
  return read_data_many();
}

inline void NandPackage::write_data_words(const u16* words, u32 n) {
  cycles_.data_writes += n;
  if (one_) return one_->write_data_words(words, n);
  for (NandDie* d : route_) d->write_data_words(words, n);
}

inline void NandPackage::read_data_words(u16* out, u32 n) {
  cycles_.data_reads += n;
  if (one_) return one_->read_data_words(out, n);
  read_data_words_many(out, n);
}

inline bool NandPackage::ready() const {
  if (one_) return one_->ready();
  return ready_many();
}

}  // namespace sim
