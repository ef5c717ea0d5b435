#include "Monahans6ByteEcc.h"

#include "LineColumnEcc.h"

namespace MonahansEcc {

namespace {

// Bit k of x (k < 32) to bit 2k.
u64 Spread32(u64 x) {
  x &= 0xFFFFFFFFull;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x << 2) & 0x3333333333333333ull;
  x = (x | x << 1) & 0x5555555555555555ull;
  return x;
}

// A stream's 22 parities (even word, then odd word) from the parities of its bits in the
// sector. Bit b of word k has the index u = 16k + b in word order; its stream bit is byte k,
// bit b / 2, whose index in the stream is u / 2. All bits of one stream share bit 0 of u,
// so the stream's S is the sector's S shifted down by one.
u32 StreamParities(const LineColumnEcc::Parities& in_words) {
  LineColumnEcc::Parities stream;
  stream.bit_index_xor = in_words.bit_index_xor >> 1;
  stream.bit_parity = in_words.bit_parity;
  stream.index_bits = 8;
  return stream.EvenWord() | stream.OddWord() << 11;
}

}  // namespace

void ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 type) {
  const LineColumnEcc::Sums sums(data, 512);
  // With the first byte of each pair low (type 1) a bit's index in word order is its index
  // in the sector; with the first byte high (type 2) the bytes of each pair change places.
  const u32 pair_swap = type == 2 ? 1 : 0;
  const u32 even = StreamParities(sums.Of(0x55).ByteIndexXor(pair_swap));
  const u32 odd = StreamParities(sums.Of(0xAA).ByteIndexXor(pair_swap));
  const u64 x = Spread32(even) | Spread32(odd) << 1;
  for (int i = 0; i < 6; ++i) ecc[i] = static_cast<u8>(x >> (8 * i));
}

}  // namespace MonahansEcc
