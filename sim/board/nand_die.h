// One NAND die of a package: its command decoder, its data register and its pages. The die
// decodes its own (die-local) rows; the package routes the bus cycles of the selected dies.
//
// Address cycles: column cycles first, then row cycles. A large-page die (main area above
// 512 bytes) takes two column cycles, a small-page die one. Row cycles: as many bytes as the
// die's rows need, at least two (three for more than 65536 rows). Address cycles beyond
// those are accepted and ignored, as a real die ignores them: the row is taken from the
// first ones. Column unit: bytes on an 8-bit bus, words on a 16-bit bus.
//
// Data on a 16-bit bus: word w at column c is bytes 2c (w >> 8) and 2c + 1 (w & 0xFF) of
// the page. On an 8-bit bus a read answers the byte in the low 8 bits (upper bits 0) and a
// write takes the low byte.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "board_config.h"
#include "checkers.h"
#include "counters.h"
#include "nand_store.h"
#include "nandtypes.h"
#include "simclock.h"

namespace sim {

// What a die shares with the other dies of its package.
struct NandDieEnv {
  const NandGeometry* geometry;
  const SocketSetup* setup;
  Checkers* checkers;
  DeviceCycles* cycles;
  PageStore* store;
  const u8* erased_page;     // page_bytes of 0xFF
  const StoredPage* marks;   // the factory-mark page (all 0x00), held by the package
  u32 socket;
  const u32* operation;      // the job operation under way, counted by the package
};

// One page operation a die received, for tests that look at what the device was told:
// reads, programs and erases in the order they started.
struct NandCommand {
  enum class Op : u8 { read, program, erase };
  Op op;
  u32 block;   // device block
  u32 page;    // page within the block (0 for an erase)
  u32 column;  // first column of the data cycles
  u32 words;   // data cycles: read out after a read, up to the die's next page operation
               // (status polls and resumed output included); loaded before a program's confirm
};

class NandDie {
 public:
  NandDie(const NandDieEnv& env, u32 index);
  ~NandDie();
  NandDie(const NandDie&) = delete;
  NandDie& operator=(const NandDie&) = delete;

  void command(u8 cmd);
  void address(u8 byte);
  void write_data(u16 word) {
    if (mode_ == Mode::program_data) {
      const u32 off = column_ * bytes_per_word_;
      ++column_;
      if (off + bytes_per_word_ <= page_bytes_) {
        if (bytes_per_word_ == 2) {
          reg_[off] = static_cast<u8>(word >> 8);
          reg_[off + 1] = static_cast<u8>(word);
        } else {
          reg_[off] = static_cast<u8>(word);
        }
      }
      return;
    }
    write_data_other(word);
  }
  u16 read_data() {
    if (mode_ == Mode::data_out && !busy()) {
      const u32 off = column_ * bytes_per_word_;
      ++column_;
      if (off + bytes_per_word_ > page_bytes_) return erased_word_;
      return bytes_per_word_ == 2 ? static_cast<u16>(reg_[off] << 8 | reg_[off + 1]) : reg_[off];
    }
    return read_data_other();
  }
  // A run of n data cycles at once, each taken exactly as write_data and read_data take
  // it (the page state machine moves whole pages this way).
  void write_data_words(const u16* words, u32 n);
  void read_data_words(u16* out, u32 n);
  bool ready() const { return !busy(); }
  void power_on();

  // Views.
  u32 index() const { return index_; }
  u32 first_block() const { return first_block_; }
  std::span<const u8> page(u32 block, u32 page) const;
  u32 program_count(u32 block, u32 page) const;
  u32 erase_count(u32 block) const;
  bool erased(u32 block, u32 page) const;
  std::span<const u8> otp_page(u32 page) const;
  bool in_otp() const { return in_otp_; }
  // The last die-local block that holds data, plus one (0: the die is erased).
  u32 used_blocks() const;
  // The page operations received, when the socket's setup asks for the record.
  std::vector<NandCommand> commands() const;
  // The first page that the job's operations together programmed more often than the
  // device allows ("" when none did), as a failure reason.
  const std::string& overprogram() const { return overprogram_; }

 private:
  enum class Mode : u8 {
    idle,          // after reset: no output
    read_setup,    // 00 (01, 50): address cycles, then 30; or a lone 00 resuming output
    program_addr,  // 80: address cycles
    program_data,  // data loading into the register
    erase_addr,    // 60: row cycles
    id_setup,      // 90: its address cycle, then the ID words
    status_out,    // 70
    data_out,      // page data from the register
  };

  bool busy() const { return stuck_ || rtos::now_ns() < busy_until_; }
  void write_data_other(u16 word);
  u16 read_data_other();
  void protocol(FindingKind kind, const char* what, u32 a = 0, u32 b = 0);
  void start_busy(u64 ns);
  void reset();
  void begin(Mode mode);
  // Column and row of the address cycles taken; false (with a finding) when too few came.
  bool decode(bool with_column, const char* operation, u32& column, u32& row);
  bool row_inside(u32 row, const char* operation);
  void start_read();
  void confirm_program();
  void confirm_erase();
  void match_otp_entry(u8 cmd);
  bool program_fault(u32 block, u32 page, bool no_stick) const;
  u32 device_block(u32 block) const { return first_block_ + block; }
  bool factory_bad(u32 device_block) const;
  void record(NandCommand::Op op, u32 row, u32 column);
  void finish_read();
  static constexpr u32 kOpenRead = 0xFFFFFFFFu;  // words of a read still giving out data
  void set_slot(const StoredPage*& slot, const StoredPage* page);
  u16 status() const;

  NandDieEnv env_;
  const NandGeometry& geo_;
  const SocketFaults& faults_;
  u32 index_;
  u32 first_block_;
  u32 blocks_;
  u32 pages_per_block_;
  u32 page_bytes_;
  u32 bytes_per_word_;
  u16 erased_word_;
  bool small_page_;
  u32 column_cycles_;
  u32 row_cycles_;
  u32 main_columns_;  // first column of the spare area (small-page pointer 50)

  // Register state.
  Mode mode_ = Mode::idle;
  u64 busy_until_ = 0;
  bool stuck_ = false;
  bool fail_ = false;
  bool in_otp_ = false;
  u32 otp_match_ = 0;
  u8 pointer_ = 0;            // small page: 0 area A, 1 area B (one-shot), 2 spare area C
  bool extra_address_ok_ = false;  // small-page read just started by its last address cycle
  bool busy_read_reported_ = false;
  u8 addr_[8] = {};
  u32 addr_count_ = 0;
  u32 column_ = 0;
  u32 id_index_ = 0;
  bool id_valid_ = false;
  std::vector<u8> reg_;       // data register, page_bytes
  u32 program_column_ = 0;    // first column of the program's data cycles
  std::vector<NandCommand> record_;  // with SocketSetup::record_commands; the last read's
                                     // words are counted when the next operation starts

  // Array.
  std::vector<const StoredPage*> slots_;  // block * pages_per_block + page; null = erased
  std::vector<u8> counts_;                // partial programs since the last erase
  std::vector<u8> op_counts_;             // of those, the ones in the operation op_of_ names
  std::vector<u32> op_of_;
  std::string overprogram_;               // the first page the job programmed too often
  std::vector<u32> erase_counts_;
  std::vector<const StoredPage*> otp_slots_;
  std::vector<u8> otp_counts_;
};

}  // namespace sim
