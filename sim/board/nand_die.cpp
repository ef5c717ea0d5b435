/*
 * Models one NAND flash die at the level of its command, address and data cycles. A command cycle
 * sets the mode, address cycles collect in a small array, and a confirm command (or, on small
 * pages, the last address cycle of a read) decodes them and acts at once; the busy time only sets
 * when the die is ready again. Data pass through the page register, while the pages are counted
 * references into a shared store, with a null slot standing for an erased page. The fault plan
 * alters results and timing, and breaches of the protocol go to the checkers.
 */
#include "nand_die.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sim {

namespace {

// Bits of the word that status() builds: an idle, unprotected die gives 0xC0, the same die after a
// failed program 0xC1, and 0x80 while it is busy without a failure.
constexpr u8 kStatusFail = 0x01;
constexpr u8 kStatusReady = 0x40;
constexpr u8 kStatusNotProtected = 0x80;

}  // namespace

NandDie::NandDie(const NandDieEnv& env, u32 index)
    : env_(env),
      geo_(*env.geometry),
      faults_(env.setup->faults),
      index_(index),
      first_block_(index * env.geometry->blocks_per_die()),
      blocks_(env.geometry->blocks_per_die()),
      pages_per_block_(env.geometry->pages_per_block),
      page_bytes_(env.geometry->page_bytes()),
      bytes_per_word_(env.geometry->bus_width / 8),
      erased_word_(env.geometry->bus_width == 16 ? 0xFFFF : 0x00FF),
      small_page_(env.geometry->main_bytes <= 512),
      column_cycles_(small_page_ ? 1 : 2),
      row_cycles_(2),
      main_columns_(env.geometry->main_bytes / (env.geometry->bus_width / 8)),
      stuck_(env.setup->faults.stuck_busy),
      reg_(page_bytes_, 0xFF),
      slots_(static_cast<std::size_t>(blocks_) * pages_per_block_, nullptr),
      counts_(slots_.size(), 0),
      op_counts_(slots_.size(), 0),
      op_of_(slots_.size(), 0),
      erase_counts_(blocks_, 0),
      otp_slots_(env.geometry->otp_pages, nullptr),
      otp_counts_(env.geometry->otp_pages, 0) {
  // Two row cycles are the minimum, and more are added until the last row number fits. 1024 blocks
  // of 64 pages end at row 65535 and take 2; 2048 blocks end at row 131071 and take 3. The limit
  // of 8 keeps the shift below 64 bits.
  const u64 rows = static_cast<u64>(blocks_) * pages_per_block_;
  while (row_cycles_ < 8 && ((rows - 1) >> (8 * row_cycles_)) != 0) ++row_cycles_;
  // The list numbers blocks across the whole device, so each die picks out its own and converts
  // them to its local numbering.
  for (u32 bad : env.setup->bad_blocks) {
    if (bad < first_block_ || bad >= first_block_ + blocks_) continue;
    const u32 base = (bad - first_block_) * pages_per_block_;
    for (u32 page : {0u, 1u, pages_per_block_ - 1}) {
      // The slot test also covers a block listed twice and a block so short that its second page
      // is its last; either would otherwise take a second reference for one slot.
      if (page >= pages_per_block_ || slots_[base + page]) continue;
      env_.store->retain(env_.marks);
      slots_[base + page] = env_.marks;
    }
  }
}

// Each filled slot owns one reference, the factory marks included, so one release per slot
// balances the store. Empty slots are passed on as null.
NandDie::~NandDie() {
  for (const StoredPage* p : slots_) env_.store->release(p);
  for (const StoredPage* p : otp_slots_) env_.store->release(p);
}

// The format may use up to two unsigned values; surplus arguments are ignored by snprintf. Text
// beyond the buffer is cut off.
void NandDie::protocol(FindingKind kind, const char* format, u32 a, u32 b) {
  char text[160];
  int n = std::snprintf(text, sizeof text, "socket %u die %u: ", env_.socket, index_);
  if (n < 0) n = 0;
  std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, a, b);
  env_.checkers->report(kind, text);
}

// A factor of 0 means that no slowdown is planned. With a factor of 4, a busy time of 25000 ns
// becomes 100000 ns of simulated time.
void NandDie::start_busy(u64 ns) {
  const u64 factor = faults_.slow_busy_factor ? faults_.slow_busy_factor : 1;
  busy_until_ = rtos::now_ns() + ns * factor;
}

// Only the command logic and the register start afresh. Stored pages, OTP pages and the program
// and erase counts survive a power cycle.
void NandDie::power_on() {
  mode_ = Mode::idle;
  busy_until_ = 0;
  fail_ = false;
  in_otp_ = false;
  otp_match_ = 0;
  pointer_ = 0;
  extra_address_ok_ = false;
  addr_count_ = 0;
  column_ = 0;
  std::fill(reg_.begin(), reg_.end(), u8{0xFF});
}

// Unlike power_on(), this leaves the register and column alone and makes the die busy. A program
// or erase took effect at its confirm, so a reset during its busy time does not undo it.
void NandDie::reset() {
  mode_ = Mode::idle;
  fail_ = false;
  in_otp_ = false;
  pointer_ = 0;
  addr_count_ = 0;
  start_busy(geo_.timing.reset_ns);
}

void NandDie::begin(Mode mode) {
  mode_ = mode;
  addr_count_ = 0;
}

// Follows the entry sequence one command at a time. A mismatch starts over and tries the same
// command as the first one: for a sequence A B, the input A A B still completes. The sequence must
// not be empty, which command() checks.
void NandDie::match_otp_entry(u8 cmd) {
  const auto& seq = geo_.otp_entry_cmds;
  if (cmd != seq[otp_match_]) otp_match_ = 0;
  if (cmd == seq[otp_match_]) ++otp_match_;
  if (otp_match_ == seq.size()) {
    in_otp_ = true;
    otp_match_ = 0;
  }
}

void NandDie::command(u8 cmd) {
  extra_address_ok_ = false;
  bool in_entry = false;
  if (!geo_.otp_entry_cmds.empty()) {
    const u32 before = otp_match_;
    const bool was_otp = in_otp_;
    match_otp_entry(cmd);
    // Tells whether this command moved the entry sequence on. Completion sets the match count back
    // to 0, so it has to be seen from in_otp_ instead. The confirm commands below use this to
    // avoid reporting a 30, 10 or D0 that belongs to the sequence.
    in_entry = otp_match_ > before || (in_otp_ && !was_otp);
  }
  // A busy die takes only status and reset. After a status command the mode is status_out, so a 00
  // is needed before page data can be read again.
  if (busy()) {
    if (cmd == 0x70) {
      mode_ = Mode::status_out;
    } else if (cmd == 0xFF) {
      reset();
    } else {
      protocol(FindingKind::nand_protocol, "command %02X while busy", cmd);
    }
    return;
  }
  switch (cmd) {
    case 0xFF: reset(); break;
    case 0x70: mode_ = Mode::status_out; break;
    case 0x90:
      begin(Mode::id_setup);
      id_index_ = 0;
      id_valid_ = false;
      break;
    case 0x00:
      pointer_ = 0;
      begin(Mode::read_setup);
      break;
    case 0x01:
    case 0x50:
      if (small_page_) {
        // 1 selects the second half of the main area, 2 the spare area. The pointer also applies
        // to a following 80, which does not change it.
        pointer_ = cmd == 0x01 ? 1 : 2;
        begin(Mode::read_setup);
      }
      break;
    case 0x30:
      // 30 straight after a lone 00 (no address cycles) only resumes the output of the
      // register: a real die would read the latched page again, which gives the same data.
      if (mode_ == Mode::read_setup && addr_count_ == 0) {
        mode_ = Mode::data_out;
      } else if (mode_ == Mode::read_setup && !small_page_) {
        start_read();
      } else if (!in_entry) {
        protocol(FindingKind::nand_protocol, "read confirm 30 without a read set-up");
      }
      break;
    case 0x80:
      // The open read record gets its length from column_, so it must be closed before the data
      // cycles of this program move the column.
      if (env_.setup->record_commands) finish_read();
      begin(Mode::program_addr);
      // Columns that receive no data stay 0xFF, which leaves the stored bits unchanged when
      // confirm_program() ANDs the register with the old page.
      std::memset(reg_.data(), 0xFF, reg_.size());
      break;
    case 0x10:
      if (mode_ == Mode::program_addr || mode_ == Mode::program_data) {
        confirm_program();
      } else if (!in_entry) {
        protocol(FindingKind::nand_protocol, "program confirm 10 without a program set-up");
      }
      break;
    case 0x60: begin(Mode::erase_addr); break;
    case 0xD0:
      if (mode_ == Mode::erase_addr) {
        confirm_erase();
      } else if (!in_entry) {
        protocol(FindingKind::nand_protocol, "erase confirm D0 without an erase set-up");
      }
      break;
    default:
      // Device-specific commands (the OTP entry sequences and the like) leave the die as it is.
      break;
  }
}

void NandDie::address(u8 byte) {
  if (busy()) {
    // A small-page read starts at the die's last address cycle; further cycles of a longer
    // address form start it again (their bytes are ignored).
    if (extra_address_ok_) {
      start_busy(geo_.timing.read_ns);
    } else {
      protocol(FindingKind::nand_protocol, "address cycle %02X while busy", byte);
    }
    return;
  }
  switch (mode_) {
    case Mode::read_setup:
    case Mode::program_addr:
    case Mode::erase_addr:
      // Surplus bytes are dropped but still counted. The count stops at 0xFFFF, because a wrap to
      // a small number would look like a short address.
      if (addr_count_ < sizeof addr_) addr_[addr_count_] = byte;
      if (addr_count_ < 0xFFFF) ++addr_count_;
      // A small-page read has no confirm command: with 1 column and 2 row cycles, the third
      // address cycle starts it.
      if (small_page_ && mode_ == Mode::read_setup && addr_count_ == column_cycles_ + row_cycles_)
        start_read();
      break;
    case Mode::id_setup:
      id_valid_ = byte == 0x00;
      id_index_ = 0;
      break;
    default:
      // An address cycle that no command asked for changes nothing on a real die.
      break;
  }
}

// Column and row are sent low byte first. The cycles 10 02 41 00 00 on a large-page die with 3 row
// cycles give column 0x210 and row 0x41, which is page 1 of block 1 at 64 pages per block. Missing
// cycles count as zero, and the callers go on with that address after the report.
bool NandDie::decode(bool with_column, const char* operation, u32& column, u32& row) {
  const u32 ncol = with_column ? column_cycles_ : 0;
  column = 0;
  row = 0;
  const u32 taken = std::min<u32>(addr_count_, sizeof addr_);
  for (u32 k = 0; k < ncol && k < taken; ++k) column |= static_cast<u32>(addr_[k]) << (8 * k);
  for (u32 k = 0; k < row_cycles_ && ncol + k < taken; ++k)
    row |= static_cast<u32>(addr_[ncol + k]) << (8 * k);
  if (addr_count_ < ncol + row_cycles_) {
    char what[96];
    // The text is formatted twice: %%u becomes %u here and is filled in by protocol().
    std::snprintf(what, sizeof what, "%s with %%u address cycles, the die takes %%u", operation);
    protocol(FindingKind::nand_protocol, what, addr_count_, ncol + row_cycles_);
    return false;
  }
  return true;
}

// The limit follows the mode: in OTP mode rows count the OTP pages, otherwise all pages of the
// die.
bool NandDie::row_inside(u32 row, const char* operation) {
  const u32 rows = in_otp_ ? geo_.otp_pages : blocks_ * pages_per_block_;
  if (row < rows) return true;
  char what[96];
  std::snprintf(what, sizeof what, "%s of row %%u outside the die%s (%%u rows)", operation,
                in_otp_ ? "'s OTP area" : "");
  protocol(FindingKind::nand_address, what, row, rows);
  return false;
}

void NandDie::start_read() {
  u32 column = 0, row = 0;
  decode(true, "read", column, row);
  ++env_.cycles->reads;
  // With a 512-byte main area on an 8-bit bus, column 5 becomes 261 after 01 and 517 after 50. The
  // 01 pointer serves one operation only, while 50 holds until another pointer command or a reset.
  if (small_page_) column += pointer_ == 1 ? 256 : pointer_ == 2 ? main_columns_ : 0;
  if (pointer_ == 1) pointer_ = 0;
  // Must come before column_ is overwritten: record() closes the previous read, whose length is
  // worked out from the old column.
  if (env_.setup->record_commands) record(NandCommand::Op::read, row, column);
  column_ = column;
  mode_ = Mode::data_out;
  busy_read_reported_ = false;
  start_busy(geo_.timing.read_ns);
  extra_address_ok_ = small_page_;
  const StoredPage* page = nullptr;
  const bool inside = row_inside(row, "read");
  if (inside) page = in_otp_ ? otp_slots_[row] : slots_[row];
  if (page) {
    std::memcpy(reg_.data(), page->bytes(), page_bytes_);
  } else {
    std::memset(reg_.data(), 0xFF, page_bytes_);
  }
  // The flips touch the register only, so the stored page stays intact and every later read of it
  // shows the same errors. Blocks in the fault plan are numbered across the device.
  if (inside && !in_otp_ && !faults_.read_bit_flips.empty()) {
    const u32 block = device_block(row / pages_per_block_), pg = row % pages_per_block_;
    for (const auto& flip : faults_.read_bit_flips)
      if (flip.block == block && flip.page == pg && flip.byte < page_bytes_) reg_[flip.byte] ^= flip.mask;
  }
}

// The two lists differ in what the host sees: a program_fail page reports failure, while a
// program_no_stick page reports success although nothing is stored.
bool NandDie::program_fault(u32 block, u32 page, bool no_stick) const {
  const auto& list = no_stick ? faults_.program_no_stick : faults_.program_fail;
  return std::find(list.begin(), list.end(), std::pair<u32, u32>{block, page}) != list.end();
}

bool NandDie::factory_bad(u32 block) const {
  const auto& bad = env_.setup->bad_blocks;
  return std::find(bad.begin(), bad.end(), block) != bad.end();
}

// Takes over the caller's reference to the page, so that the slot ends up holding exactly one.
void NandDie::set_slot(const StoredPage*& slot, const StoredPage* page) {
  if (page == slot) {
    env_.store->release(page);  // same content: drop the reference intern gave
    return;
  }
  env_.store->release(slot);
  slot = page;
}

void NandDie::confirm_program() {
  u32 column = 0, row = 0;
  decode(true, "program", column, row);
  if (env_.setup->record_commands) {
    const bool data = mode_ == Mode::program_data;
    // Once data have arrived, program_column_ is used because it includes the 01 or 50 offset,
    // which the decoded column lacks. The word count includes words sent past the page end.
    record(NandCommand::Op::program, row, data ? program_column_ : column);
    record_.back().words = data ? column_ - program_column_ : 0;
  }
  mode_ = Mode::idle;
  ++env_.cycles->programs;
  if (pointer_ == 1) pointer_ = 0;
  if (faults_.write_protect) {
    fail_ = true;  // a protected die programs nothing
    return;
  }
  start_busy(geo_.timing.program_ns);
  if (!row_inside(row, "program")) {
    fail_ = false;
    return;
  }
  u8& count = in_otp_ ? otp_counts_[row] : counts_[row];
  if (count < 0xFF) ++count;
  const u32 block = row / pages_per_block_, page = row % pages_per_block_;
  u8 in_operation = count;
  if (!in_otp_) {
    // Counts the programs of this page within the current operation; a changed operation number
    // starts again from 0. OTP pages have no such count and use their total, so the refusal below
    // cannot apply to them.
    const u32 op = env_.operation != nullptr ? *env_.operation : 0;
    if (op_of_[row] != op) {
      op_of_[row] = op;
      op_counts_[row] = 0;
    }
    if (op_counts_[row] < 0xFF) ++op_counts_[row];
    in_operation = op_counts_[row];
  }
  // With one program allowed, a page programmed once in each of two operations has count 2 and
  // in_operation 1, and is refused with a failed status. Two programs within one operation give 2
  // and 2, which is reported as a finding below while the program still goes ahead.
  if (count > geo_.partial_programs && in_operation <= geo_.partial_programs) {
    // The job's operations together asked for more programs than the device takes (a
    // program job run again without an erase): the device refuses the page with its
    // status, and the socket fails; within one operation it is the algorithm's fault.
    if (overprogram_.empty()) {
      char what[128];
      std::snprintf(what, sizeof what, "the job programmed page %u of block %u %u times without an erase, the device allows %u",
                    page, device_block(block), count, geo_.partial_programs);
      // Only the first refusal is kept as text; later ones just fail.
      overprogram_ = what;
    }
    fail_ = true;
    return;
  }
  if (count > geo_.partial_programs) {
    char what[96];
    std::snprintf(what, sizeof what, "%spage %%u of block %%u programmed %u times, the device allows %u",
                  in_otp_ ? "OTP " : "", count, geo_.partial_programs);
    protocol(FindingKind::nand_overprogram, what, in_otp_ ? row : page, in_otp_ ? 0 : device_block(block));
  }
  if (!in_otp_ && program_fault(device_block(block), page, false)) {
    fail_ = true;  // a failed program leaves undefined data: the model stores nothing
    return;
  }
  fail_ = false;
  if (!in_otp_ && program_fault(device_block(block), page, true)) return;
  const StoredPage*& slot = in_otp_ ? otp_slots_[row] : slots_[row];
  if (slot) {
    const u8* old = slot->bytes();
    // An old byte 0xF0 programmed with 0x3C becomes 0x30. The merge is made in the register, which
    // therefore holds the final page content afterwards.
    for (u32 i = 0; i < page_bytes_; ++i) reg_[i] &= old[i];  // bits go from 1 to 0 only
  }
  set_slot(slot, env_.store->intern(reg_.data(), page_bytes_));
}

// Any row of a block erases the whole block, since the page part is dropped by the division.
void NandDie::confirm_erase() {
  u32 column = 0, row = 0;
  decode(false, "erase", column, row);
  if (env_.setup->record_commands) record(NandCommand::Op::erase, row, 0);
  mode_ = Mode::idle;
  ++env_.cycles->erases;
  if (faults_.write_protect || in_otp_) {
    fail_ = true;  // a protected die and an OTP area erase nothing
    return;
  }
  start_busy(geo_.timing.erase_ns);
  if (!row_inside(row, "erase")) {
    fail_ = false;
    return;
  }
  const u32 block = row / pages_per_block_;
  // A planned failure returns before the loop, so the old data and program counts stay as they
  // were.
  if (std::find(faults_.erase_fail.begin(), faults_.erase_fail.end(), device_block(block)) !=
      faults_.erase_fail.end()) {
    fail_ = true;
    return;
  }
  fail_ = false;
  const u32 base = block * pages_per_block_;
  // Clearing both counts gives the page its full number of allowed programs again.
  for (u32 p = 0; p < pages_per_block_; ++p) {
    env_.store->release(slots_[base + p]);
    slots_[base + p] = nullptr;
    counts_[base + p] = 0;
    op_counts_[base + p] = 0;
  }
  // A factory bad block keeps its marks: they are the device's and outlive every erase.
  if (factory_bad(device_block(block))) {
    for (u32 page : {0u, 1u, pages_per_block_ - 1}) {
      if (page >= pages_per_block_ || slots_[base + page]) continue;
      env_.store->retain(env_.marks);
      slots_[base + page] = env_.marks;
    }
  }
  // Failed, refused and out-of-range erases return earlier and are not counted.
  ++erase_counts_[block];
}

// kOpenRead marks a read whose length is not known yet. A read from column 16 that leaves column_
// at 528 is closed with 512 words, so this has to run before anything else sets column_.
void NandDie::finish_read() {
  // The read before the next page operation has given out all it will.
  if (!record_.empty() && record_.back().op == NandCommand::Op::read && record_.back().words == kOpenRead)
    record_.back().words = column_ - record_.back().column;
}

void NandDie::record(NandCommand::Op op, u32 row, u32 column) {
  finish_read();
  const u32 block = device_block(row / pages_per_block_);
  record_.push_back({op, block, op == NandCommand::Op::erase ? 0 : row % pages_per_block_, column,
                     op == NandCommand::Op::read ? kOpenRead : 0});
}

std::vector<NandCommand> NandDie::commands() const {
  std::vector<NandCommand> out = record_;
  // The open read is completed in the copy only, so the die can go on giving out data and the real
  // entry is closed later.
  if (!out.empty() && out.back().words == kOpenRead) out.back().words = column_ - out.back().column;
  return out;
}

void NandDie::write_data_other(u16 word) {
  if (mode_ == Mode::program_addr) {
    // The first data cycle ends the address: the column comes from the column cycles (a
    // short address is reported at the confirm).
    u32 column = 0;
    const u32 taken = std::min<u32>(addr_count_, sizeof addr_);
    // Decoded here without decode(), which would report a short address now and again at the
    // confirm.
    for (u32 k = 0; k < column_cycles_ && k < taken; ++k) column |= static_cast<u32>(addr_[k]) << (8 * k);
    if (small_page_) column += pointer_ == 1 ? 256 : pointer_ == 2 ? main_columns_ : 0;
    column_ = column;
    // column_ moves on with the data, so the start column is kept apart for the command record.
    program_column_ = column;
    mode_ = Mode::program_data;
    write_data(word);
  }
  // Other data writes (the engine drives the data lines with a write now and then) are
  // ignored, as by a real die.
}

void NandDie::write_data_words(const u16* words, u32 n) {
  // The first cycle may end the address of a program, or be one that the die ignores.
  if (n != 0 && mode_ != Mode::program_data) {
    write_data(*words++);
    --n;
  }
  if (n == 0 || mode_ != Mode::program_data) return;
  const u32 page_words = page_bytes_ / bytes_per_word_;
  const u32 first = column_;
  // The column advances by all words, even those the register drops. On an 8-bit bus with
  // 2112-byte pages, 4 words from column 2110 store 2 and leave the column at 2114.
  column_ += n;
  if (first >= page_words) return;  // beyond the page: the register takes nothing
  const u32 inside = std::min(n, page_words - first);
  u8* reg = reg_.data() + static_cast<std::size_t>(first) * bytes_per_word_;
  if (bytes_per_word_ == 2) {
    for (std::size_t k = 0; k < inside; ++k) {
      // On a 16-bit bus the upper byte comes first in the register: 0x1234 is kept as 12 34. The
      // read paths put words together in the same order.
      reg[2 * k] = static_cast<u8>(words[k] >> 8);
      reg[2 * k + 1] = static_cast<u8>(words[k]);
    }
  } else {
    for (std::size_t k = 0; k < inside; ++k) reg[k] = static_cast<u8>(words[k]);
  }
}

void NandDie::read_data_words(u16* out, u32 n) {
  // Anything but page data from a ready die (status, ID words, a resumed output, a read
  // while busy) goes cycle by cycle; a resumed output turns into page data on the way.
  u32 k = 0;
  while (k < n && (mode_ != Mode::data_out || busy())) out[k++] = read_data();
  out += k;
  n -= k;
  if (n == 0) return;
  const u32 page_words = page_bytes_ / bytes_per_word_;
  const u32 first = column_;
  column_ += n;
  const u32 inside = first < page_words ? std::min(n, page_words - first) : 0;
  if (inside != 0) {
    const u8* reg = reg_.data() + static_cast<std::size_t>(first) * bytes_per_word_;
    if (bytes_per_word_ == 2) {
      for (std::size_t i = 0; i < inside; ++i) out[i] = static_cast<u16>(reg[2 * i] << 8 | reg[2 * i + 1]);
    } else {
      for (std::size_t i = 0; i < inside; ++i) out[i] = reg[i];
    }
  }
  std::fill(out + inside, out + n, erased_word_);  // past the page end
}

// The failure bit is kept until a later program, erase, reset or power-on changes it; a read does
// not clear it.
u16 NandDie::status() const {
  u16 s = 0;
  if (!busy()) s |= kStatusReady;
  if (!faults_.write_protect) s |= kStatusNotProtected;
  if (fail_) s |= kStatusFail;
  return s;
}

u16 NandDie::read_data_other() {
  switch (mode_) {
    case Mode::status_out: return status();
    case Mode::read_setup:
      // A lone 00 after 70 resumes the data output from the register.
      mode_ = Mode::data_out;
      return read_data();
    case Mode::data_out: {
      // Only while busy: the data are not there yet.
      if (!busy_read_reported_) {
        protocol(FindingKind::nand_protocol, "data read while busy");
        busy_read_reported_ = true;
      }
      const u32 off = column_ * bytes_per_word_;
      ++column_;
      if (off + bytes_per_word_ > page_bytes_) return erased_word_;
      return bytes_per_word_ == 2 ? static_cast<u16>(reg_[off] << 8 | reg_[off + 1]) : reg_[off];
    }
    case Mode::id_setup: {
      if (!id_valid_) return erased_word_;
      const auto& ids = faults_.id_words.empty() ? geo_.id_words : faults_.id_words;
      if (ids.empty()) return erased_word_;
      // The ID words repeat: with 4 of them, the fifth read gives the first again.
      u16 w = ids[id_index_ % ids.size()];
      ++id_index_;
      // The device's ID bytes come as 0x00XX words on a 16-bit bus; a wrong-ID fault
      // answers its words as given.
      if (faults_.id_words.empty() || bytes_per_word_ == 1) w &= 0xFF;
      return w;
    }
    default: return erased_word_;
  }
}

// Block numbers here and in the queries below count within this die, not across the device. The
// span points into the stored page, so it should not be held across a later program or erase of
// that page.
std::span<const u8> NandDie::page(u32 block, u32 page) const {
  if (block >= blocks_ || page >= pages_per_block_) throw std::out_of_range("NAND page outside the die");
  const StoredPage* p = slots_[block * pages_per_block_ + page];
  return {p ? p->bytes() : env_.erased_page, page_bytes_};
}

// Programs since the last successful erase, refused and failed ones included; the count stops at
// 255.
u32 NandDie::program_count(u32 block, u32 page) const {
  if (block >= blocks_ || page >= pages_per_block_) throw std::out_of_range("NAND page outside the die");
  return counts_[block * pages_per_block_ + page];
}

u32 NandDie::erase_count(u32 block) const {
  if (block >= blocks_) throw std::out_of_range("NAND block outside the die");
  return erase_counts_[block];
}

// A page that carries a factory mark fills its slot and so does not count as erased.
bool NandDie::erased(u32 block, u32 page) const {
  if (block >= blocks_ || page >= pages_per_block_) throw std::out_of_range("NAND page outside the die");
  return slots_[block * pages_per_block_ + page] == nullptr;
}

std::span<const u8> NandDie::otp_page(u32 page) const {
  if (page >= otp_slots_.size()) throw std::out_of_range("NAND OTP page outside the area");
  const StoredPage* p = otp_slots_[page];
  return {p ? p->bytes() : env_.erased_page, page_bytes_};
}

// One more than the highest block that holds a stored page, not the number of filled blocks: a die
// with data in block 7 alone gives 8. Factory marks count as stored pages, and an empty die gives
// 0.
u32 NandDie::used_blocks() const {
  for (std::size_t i = slots_.size(); i-- > 0;)
    if (slots_[i]) return static_cast<u32>(i / pages_per_block_) + 1;
  return 0;
}

}  // namespace sim
