// How the algorithm reaches hardware. Registers are u32 bus addresses, never host
// pointers; every load and store through a handle is a bus cycle of the board that is
// attached (sim/board on this host). The handles are plain values and cost one virtual
// call per access.
#pragma once

#include "nandtypes.h"

namespace hw {

// The board behind the bus, implemented by sim/board.
class Board {
 public:
  virtual ~Board() = default;
  virtual u16 load16(u32 address) = 0;
  virtual void store16(u32 address, u16 value) = 0;
  virtual u32 load32(u32 address) = 0;
  virtual void store32(u32 address, u32 value) = 0;
  // One pass of a busy loop on the board's processor per unit.
  virtual void spin(u32 passes) = 0;
  virtual u32 special_register(u32 number) = 0;
  // External interrupt mask of the processor: mask returns the previous state.
  virtual u32 interrupts_mask() = 0;
  virtual void interrupts_restore(u32 state) = 0;
};

inline Board* g_board = nullptr;

inline void attach(Board* board) { g_board = board; }
inline Board* board() { return g_board; }

class Reg16 {
 public:
  constexpr Reg16() = default;
  constexpr explicit Reg16(u32 address) : address_(address) {}
  u16 read() const { return g_board->load16(address_); }
  void write(u16 value) const { g_board->store16(address_, value); }
  void set_bits(u16 bits) const { write(static_cast<u16>(read() | bits)); }
  void clear_bits(u16 bits) const { write(static_cast<u16>(read() & ~bits)); }
  constexpr u32 address() const { return address_; }
  constexpr bool valid() const { return address_ != 0; }

 private:
  u32 address_ = 0;
};

class Reg32 {
 public:
  constexpr Reg32() = default;
  constexpr explicit Reg32(u32 address) : address_(address) {}
  u32 read() const { return g_board->load32(address_); }
  void write(u32 value) const { g_board->store32(address_, value); }
  void set_bits(u32 bits) const { write(read() | bits); }
  void clear_bits(u32 bits) const { write(read() & ~bits); }
  constexpr u32 address() const { return address_; }
  constexpr bool valid() const { return address_ != 0; }

 private:
  u32 address_ = 0;
};

// A window of 32-bit memory on the bus, indexed in words.
class Mem32 {
 public:
  constexpr Mem32() = default;
  constexpr explicit Mem32(u32 address) : address_(address) {}
  u32 read(u32 index) const { return g_board->load32(address_ + 4 * index); }
  void write(u32 index, u32 value) const { g_board->store32(address_ + 4 * index, value); }
  constexpr u32 address() const { return address_; }
  constexpr bool valid() const { return address_ != 0; }

 private:
  u32 address_ = 0;
};

inline void spin(u32 passes) { g_board->spin(passes); }
inline u32 spr_read(u32 number) { return g_board->special_register(number); }
inline u32 interrupts_mask() { return g_board->interrupts_mask(); }
inline void interrupts_restore(u32 state) { g_board->interrupts_restore(state); }

}  // namespace hw
