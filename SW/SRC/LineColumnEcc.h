// The line-column Hamming code: the single-bit-correcting code that many schemes keep over
// a 512-byte or 256-byte block (and over a few shorter fields) as line parities LP0, LP1, ...
// (over the byte index) and column parities CP0 to CP5 (over the bit position in a byte).
//
// Every parity of the code follows from two values: the parity P of all data bits and the
// XOR S of the bit indices t = 8 x (byte index) + (bit position, 0 = least significant) of
// all set bits. Bit n of S is the parity of the bits whose index has bit n set; P XOR bit n
// of S the parity of those whose index has bit n clear. Hence
//   CP(2n + 1) = S bit n,        CP(2n) = P ^ S bit n          (n = 0, 1, 2)
//   LP(2k + 1) = S bit (k + 3),  LP(2k) = P ^ S bit (k + 3)    (k = 0 .. index bits - 1)
// and the even/odd parity words are P-complemented S and S. `Compute` finds P and S once,
// 128 data bits per step; every packing that a scheme stores is a bit shuffle of the result.
//
// P and S are linear in the data, so one pass (`Sums`) also gives them for any subset of the
// bit positions of a byte: the bits a mask leaves out count as 0. Codes that split each byte
// into streams (the even and the odd bits of 16-bit words) take their streams' parities so.
#pragma once

#include <array>
#include <cstddef>

#include "nandtypes.h"

namespace LineColumnEcc {

namespace detail {
// Entry v: bit k of v at bit 2k.
inline constexpr std::array<u16, 256> kSpread = [] {
  std::array<u16, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned k = 0; k < 8; ++k) t[v] = static_cast<u16>(t[v] | ((v >> k) & 1) << (2 * k));
  return t;
}();
// Bit k of x (k < 16) to bit 2k.
inline u32 Spread(u32 x) { return kSpread[x & 0xFF] | static_cast<u32>(kSpread[(x >> 8) & 0xFF]) << 16; }
inline u32 LowMask(u32 bits) { return bits >= 32 ? ~0u : (1u << bits) - 1; }
}  // namespace detail

struct Parities {
  u32 bit_index_xor = 0;  // S
  u32 bit_parity = 0;     // P, 0 or 1
  u32 index_bits = 0;     // byte-index bits of the block: ceil(log2(bytes)); 9 for 512

  // Bit n = LP(n), n = 0 .. 2 x index_bits - 1 (LP0 in bit 0); blocks of at most 64 KB.
  u32 LineParities() const {
    const u32 mask = detail::LowMask(index_bits);
    const u32 set = (bit_index_xor >> 3) & mask;
    const u32 clear = set ^ (mask & (0u - bit_parity));
    return detail::Spread(clear) | detail::Spread(set) << 1;
  }
  // Bit n = CP(n), n = 0 .. 5 (CP0 in bit 0).
  u32 ColumnParities() const {
    const u32 set = bit_index_xor & 7;
    const u32 clear = set ^ (7 & (0u - bit_parity));
    return detail::Spread(clear) | detail::Spread(set) << 1;
  }
  // Even word: from bit 0 CP0, CP2, CP4, LP0, LP2, ...; odd word: CP1, CP3, CP5, LP1, LP3, ...
  // Each has 3 + index_bits significant bits (11 for 256 bytes, 12 for 512); the rest are 0.
  // These are the even/odd parity words of every power-of-two block, from one byte to
  // 2^27 (Sums takes blocks below 2^28): bit n of the odd word is the parity of the bits
  // whose index t has bit n set, bit n of the even word that of those whose t has it clear.
  u32 EvenWord() const { return (bit_index_xor ^ (0u - bit_parity)) & detail::LowMask(3 + index_bits); }
  u32 OddWord() const { return bit_index_xor & detail::LowMask(3 + index_bits); }

  bool LP(unsigned n) const { return (LineParities() >> n) & 1; }
  bool CP(unsigned n) const { return (ColumnParities() >> n) & 1; }

  // The parities of the same bytes taken in the order i XOR c (byte i moved to place i ^ c,
  // c below 2^index_bits): a set bit's index t becomes t ^ 8c, so S changes by 8c once per
  // set bit. c = 1 exchanges the bytes of every pair.
  Parities ByteIndexXor(u32 c) const {
    Parities p = *this;
    p.bit_index_xor ^= (c << 3) & (0u - bit_parity);
    return p;
  }
};

// One pass over a block: the XORs of its 64-bit lanes grouped by the bits of their place,
// from which P and S of any choice of bit positions follow.
class Sums {
 public:
  // The `len` bytes at `data` (len below 2^28; any length, not only powers of two: three
  // bytes have two index bits, LP0 covering bytes 0 and 2).
  Sums(const u8* data, std::size_t len);

  // The parities of the bits that `mask` selects in every byte (bit j of the mask set: bit j
  // of each byte counts); Of(0xFF) is the code of the whole block.
  Parities Of(u8 mask) const;

 private:
  // Terms of bit 6 of t and up: the lanes 1, bits 7..11 within a block, and up to 19 bits of
  // the block number (2^28 bytes have 2^19 blocks).
  static constexpr unsigned kMaxTerms = 1 + 5 + 19;

  u64 lanes_;  // XOR of all lanes: bits 0..5 of t are the bit's place in a lane
  // Byte k of word j: the XOR of the bytes of term 8 j + k (the lanes whose t has bit
  // 6 + 8 j + k set). A mask selects the same bits in every byte, so a term's parity under a
  // mask is the parity of its folded byte under the mask.
  u64 terms_[(kMaxTerms + 7) / 8];
  u32 term_words_;
  u32 index_bits_;
};

// The parities of the `len` bytes at `data`.
inline Parities Compute(const u8* data, std::size_t len) { return Sums(data, len).Of(0xFF); }

}  // namespace LineColumnEcc
