/*
 * Spreads the bus cycles of one socket over its dies and combines what they answer. A change of a
 * chip enable or of the supply rebuilds the list of routed dies; the inline reads and the ready
 * check go straight to a lone routed die and come here when none or several are routed. The
 * per-die views share one bounds check that throws std::out_of_range, whereas a chip enable for a
 * die the package lacks is ignored. The dies are given pointers to members of this object, so they
 * must be destroyed first.
 */
#include "nand_package.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>

namespace sim {

namespace {

void check_geometry(const NandGeometry& g, const SocketSetup& setup) {
  auto fail = [](const std::string& what) { throw std::invalid_argument("NAND geometry: " + what); };
  if (g.bus_width != 8 && g.bus_width != 16) fail("bus width must be 8 or 16");
  if (g.dies == 0 || g.blocks == 0 || g.pages_per_block == 0 || g.main_bytes == 0) fail("empty device");
  // Zero dies are refused above, so the modulo cannot divide by zero. 1000 blocks on 3 dies leave
  // a remainder of 1 and are refused.
  if (g.blocks % g.dies != 0) fail("blocks must divide evenly among the dies");
  if (g.bus_width == 16 && (g.main_bytes % 2 != 0 || g.spare_bytes % 2 != 0))
    fail("a 16-bit device has whole words per page");
  if (g.dies > 32) fail("at most 32 dies");
  for (u32 bad : setup.bad_blocks)
    if (bad >= g.blocks) fail("bad block " + std::to_string(bad) + " outside the device");
}

}  // namespace

NandPackage::NandPackage(const NandGeometry& geometry, const SocketSetup& setup, Checkers& checkers,
                         DeviceCycles& cycles, u32 socket, std::shared_ptr<PageStore> store)
    : geometry_(geometry),
      setup_(setup),
      checkers_(checkers),
      cycles_(cycles),
      socket_(socket),
      store_(store ? std::move(store) : PageStore::process_store()) {
  // The return for an empty socket comes later, so its geometry must be valid too.
  check_geometry(geometry_, setup_);
  erased_page_.assign(geometry_.page_bytes(), 0xFF);
  if (setup_.empty) return;
  if (!setup_.bad_blocks.empty()) {
    const std::vector<u8> zeros(geometry_.page_bytes(), 0x00);
    marks_ = store_->intern(zeros.data(), geometry_.page_bytes());
  }
  // The dies get addresses, not values: erased_page_ must not be resized from here on, and each
  // later ++operation_ reaches the dies without a call.
  const NandDieEnv env{&geometry_, &setup_,          &checkers_, &cycles_, store_.get(), erased_page_.data(),
                       marks_,     socket_,         &operation_};
  for (u32 d = 0; d < geometry_.dies; ++d) dies_.push_back(std::make_unique<NandDie>(env, d));
  selected_.assign(geometry_.dies, false);
}

NandPackage::~NandPackage() {
  route_.clear();
  one_ = nullptr;
  dies_.clear();  // the dies let go of their pages before the mark page and the store
  store_->release(marks_);
}

// Must run after each change of selected_ or powered_, or cycles would go to the wrong dies.
// Clearing contention_reported_ allows one new finding per routing, however many reads follow.
void NandPackage::route() {
  route_.clear();
  if (powered_)
    for (std::size_t d = 0; d < dies_.size(); ++d)
      if (selected_[d]) route_.push_back(dies_[d].get());
  one_ = route_.size() == 1 ? route_[0] : nullptr;
  contention_reported_ = false;
}

void NandPackage::chip_enable(u32 die, bool selected) {
  if (die >= dies_.size() || selected_[die] == selected) return;  // a pin the package lacks
  selected_[die] = selected;
  route();
}

bool NandPackage::selected(u32 die) const { return die < selected_.size() && selected_[die]; }

bool NandPackage::present() const { return !setup_.empty; }

// The early return keeps a repeated power(true) from resetting dies in use. Switching off only
// empties the routing: selected_ is kept and can still change, so switching on routes whichever
// dies are selected by then.
void NandPackage::power(bool on) {
  if (on == powered_) return;
  powered_ = on;
  if (on)
    for (auto& d : dies_) d->power_on();
  route();
}

void NandPackage::report_contention() {
  if (contention_reported_) return;
  checkers_.report(FindingKind::nand_protocol, "socket " + std::to_string(socket_) + ": " +
                                                   std::to_string(route_.size()) + " dies drive the data bus at once");
  contention_reported_ = true;
}

u16 NandPackage::read_data_many() {
  if (route_.empty()) return 0xFFFF;  // nobody drives the bus: the pull-ups answer
  u16 value = 0xFFFF;
  // Every routed die must take the read, so that its own state moves on. A bit is 1 only if no die
  // pulls it low: 0xF0F0 and 0xFF00 give 0xF000.
  for (NandDie* d : route_) value &= d->read_data();
  report_contention();
  return value;
}

void NandPackage::read_data_words_many(u16* out, u32 n) {
  std::fill(out, out + n, u16{0xFFFF});
  // A run of zero cycles puts nothing on the bus, so it raises no contention finding.
  if (route_.empty() || n == 0) return;
  die_words_.resize(n);
  for (NandDie* d : route_) {
    d->read_data_words(die_words_.data(), n);
    for (u32 k = 0; k < n; ++k) out[k] &= die_words_[k];
  }
  report_contention();
}

bool NandPackage::ready_many() const {
  // With no die selected: the package's R/B line, shared by all dies.
  if (!powered_) return true;
  // Unselected dies count here: one that is still busy after its chip enable went away holds the
  // shared line at busy.
  if (route_.empty()) {
    for (const auto& d : dies_)
      if (!d->ready()) return false;
    return true;
  }
  for (const NandDie* d : route_)
    if (!d->ready()) return false;
  return true;
}

const NandDie& NandPackage::die_at(u32 die) const {
  if (die >= dies_.size()) throw std::out_of_range("NAND die " + std::to_string(die) + " not in the package");
  return *dies_[die];
}

std::span<const u8> NandPackage::page(u32 die, u32 block, u32 page) const {
  return die_at(die).page(block, page);
}

std::span<const u8> NandPackage::device_page(u32 block, u32 page) const {
  const u32 bpd = geometry_.blocks_per_die();
  // With 1024 blocks per die, device block 1030 is block 6 of die 1. A block past the device gives
  // a die number that die_at refuses.
  return die_at(block / bpd).page(block % bpd, page);
}

u32 NandPackage::program_count(u32 die, u32 block, u32 page) const {
  return die_at(die).program_count(block, page);
}

u32 NandPackage::erase_count(u32 die, u32 block) const { return die_at(die).erase_count(block); }

std::vector<NandCommand> NandPackage::commands(u32 die) const { return die_at(die).commands(); }

bool NandPackage::erased(u32 die, u32 block, u32 page) const { return die_at(die).erased(block, page); }

std::span<const u8> NandPackage::otp_page(u32 die, u32 page) const { return die_at(die).otp_page(page); }

bool NandPackage::in_otp(u32 die) const { return die_at(die).in_otp(); }

bool NandPackage::die_ready(u32 die) const { return die_at(die).ready(); }

u32 NandPackage::used_blocks() const {
  u32 used = 0;
  for (const auto& d : dies_) {
    const u32 n = d->used_blocks();
    // The dies come in ascending block order, so the last one with data decides. With 1024 blocks
    // per die, 5 used blocks on die 0 and 3 on die 1 give 1024 + 3 = 1027.
    if (n) used = d->first_block() + n;
  }
  return used;
}

void NandPackage::dump(std::ostream& out) const {
  const u32 blocks = used_blocks();
  // Erased pages below the limit are written as well, which keeps every page at its fixed offset
  // in the image.
  for (u32 b = 0; b < blocks; ++b)
    for (u32 p = 0; p < geometry_.pages_per_block; ++p) {
      const auto bytes = device_page(b, p);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

void NandPackage::dump(std::vector<u8>& out) const {
  const u32 blocks = used_blocks();
  // The cast makes the product 64 bits wide on a 64-bit host: 32768 blocks of 64 pages of 2112
  // bytes are 4429185024 bytes, more than a u32 holds.
  out.reserve(out.size() + static_cast<std::size_t>(blocks) * geometry_.pages_per_block * geometry_.page_bytes());
  for (u32 b = 0; b < blocks; ++b)
    for (u32 p = 0; p < geometry_.pages_per_block; ++p) {
      const auto bytes = device_page(b, p);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
}

std::string NandPackage::overprogram() const {
  // Asked in index order: if several dies have an entry, the lowest-numbered one answers.
  for (const auto& die : dies_)
    if (!die->overprogram().empty()) return die->overprogram();
  return {};
}

}  // namespace sim
