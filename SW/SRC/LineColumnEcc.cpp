#include "LineColumnEcc.h"

#include <bit>
#include <cstring>

namespace LineColumnEcc {

namespace {

// Sixteen data bytes as two 64-bit lanes, lane l holding bytes 8 l to 8 l + 7 with bit b of
// the lane bit (b mod 8) of byte 8 l + b / 8, on any host.
typedef u64 V2 __attribute__((vector_size(16)));

inline V2 LoadBits(const u8* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    v[0] = __builtin_bswap64(v[0]);
    v[1] = __builtin_bswap64(v[1]);
  }
  return v;
}

inline u32 Parity64(u64 x) { return static_cast<u32>(__builtin_parityll(x)); }

// Bit k of x (k < 16) to bit 2k.
inline u32 Spread(u32 x) {
  x &= 0xFFFF;
  x = (x | x << 8) & 0x00FF00FF;
  x = (x | x << 4) & 0x0F0F0F0F;
  x = (x | x << 2) & 0x33333333;
  x = (x | x << 1) & 0x55555555;
  return x;
}

inline u32 LowMask(u32 bits) { return bits >= 32 ? ~0u : (1u << bits) - 1; }

// Bit positions b (0..63) of a lane with bit n of b set, n = 0..5.
constexpr u64 kPositionMask[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                  0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};

constexpr std::size_t kGroupBytes = 128;  // 8 vectors
constexpr std::size_t kBlockBytes = 512;  // 4 groups

// Data bit t of block s, group g, vector q, bit 64 l + b: t = 4096 s + 1024 g + 128 q + 64 l
// + b. Bits 0..5 of t come from the XOR of all lanes, bit 6 from the lanes 1, bits 7..11
// from the XOR of the vectors whose q or g has the bit set, bits 12 and up from the XOR of
// the blocks whose s has the bit set.
struct Accumulator {
  static constexpr unsigned kMaxBlockBits = 19;

  V2 all = {0, 0};
  V2 q1 = {0, 0}, q2 = {0, 0}, q4 = {0, 0};  // t bits 7, 8, 9
  V2 g1 = {0, 0}, g2 = {0, 0};               // t bits 10, 11
  V2 blk[kMaxBlockBits];                     // t bits 12 and up; the first block_bits in use
  unsigned block_bits;

  explicit Accumulator(u32 blocks) : block_bits(blocks <= 1 ? 0 : static_cast<unsigned>(std::bit_width(blocks - 1))) {
    for (unsigned n = 0; n < block_bits; ++n) blk[n] = V2{0, 0};
  }

  // One group of 8 vectors; returns their XOR.
  V2 Group(const u8* p) {
    const V2 v0 = LoadBits(p), v1 = LoadBits(p + 16), v2 = LoadBits(p + 32), v3 = LoadBits(p + 48);
    const V2 v4 = LoadBits(p + 64), v5 = LoadBits(p + 80), v6 = LoadBits(p + 96), v7 = LoadBits(p + 112);
    const V2 p01 = v0 ^ v1, p23 = v2 ^ v3, p45 = v4 ^ v5, p67 = v6 ^ v7;
    q1 ^= (v1 ^ v3) ^ (v5 ^ v7);
    q2 ^= p23 ^ p67;
    q4 ^= p45 ^ p67;
    return (p01 ^ p23) ^ (p45 ^ p67);
  }

  void EndBlock(V2 sum, u32 s) {
    all ^= sum;
    for (unsigned n = 0; n < block_bits; ++n)
      if ((s >> n) & 1) blk[n] ^= sum;
  }

  void Block(const u8* p, u32 s) {
    const V2 x0 = Group(p), x1 = Group(p + 128), x2 = Group(p + 256), x3 = Group(p + 384);
    g1 ^= x1 ^ x3;
    g2 ^= x2 ^ x3;
    EndBlock((x0 ^ x1) ^ (x2 ^ x3), s);
  }

  // The last block, shorter than 512 bytes: zero bytes add nothing to any parity, so a
  // short group is padded.
  void PartialBlock(const u8* p, std::size_t bytes, u32 s) {
    V2 sum = {0, 0};
    for (u32 g = 0; bytes > 0; ++g, p += kGroupBytes) {
      V2 x;
      if (bytes >= kGroupBytes) {
        x = Group(p);
        bytes -= kGroupBytes;
      } else {
        u8 pad[kGroupBytes] = {};
        std::memcpy(pad, p, bytes);
        x = Group(pad);
        bytes = 0;
      }
      if (g & 1) g1 ^= x;
      if (g & 2) g2 ^= x;
      sum ^= x;
    }
    EndBlock(sum, s);
  }
};

inline u64 Fold(V2 v) { return v[0] ^ v[1]; }

}  // namespace

Sums::Sums(const u8* data, std::size_t len) {
  const u32 full = static_cast<u32>(len / kBlockBytes);
  const std::size_t rest = len % kBlockBytes;
  Accumulator acc(full + (rest != 0 ? 1 : 0));
  for (u32 s = 0; s < full; ++s) acc.Block(data + kBlockBytes * s, s);
  if (rest != 0) acc.PartialBlock(data + kBlockBytes * full, rest, full);

  lane_[0] = acc.all[0];
  lane_[1] = acc.all[1];
  fold_[0] = Fold(acc.q1);
  fold_[1] = Fold(acc.q2);
  fold_[2] = Fold(acc.q4);
  fold_[3] = Fold(acc.g1);
  fold_[4] = Fold(acc.g2);
  for (unsigned n = 0; n < acc.block_bits; ++n) fold_[5 + n] = Fold(acc.blk[n]);
  folds_ = 5 + acc.block_bits;
  index_bits_ = len <= 1 ? 0 : static_cast<u32>(std::bit_width(len - 1));
}

Parities Sums::Of(u8 mask) const {
  const u64 m = 0x0101010101010101ull * mask;
  const u64 x = (lane_[0] ^ lane_[1]) & m;
  u32 s = Parity64(lane_[1] & m) << 6;
  for (u32 n = 0; n < folds_; ++n) s |= Parity64(fold_[n] & m) << (7 + n);
  for (u32 n = 0; n < 6; ++n) s |= Parity64(x & kPositionMask[n]) << n;

  Parities r;
  r.bit_index_xor = s;
  r.bit_parity = Parity64(x);
  r.index_bits = index_bits_;
  return r;
}

u32 Parities::LineParities() const {
  const u32 mask = LowMask(index_bits);
  const u32 set = (bit_index_xor >> 3) & mask;
  const u32 clear = set ^ (mask & (0u - bit_parity));
  return Spread(clear) | Spread(set) << 1;
}

u32 Parities::ColumnParities() const {
  const u32 set = bit_index_xor & 7;
  const u32 clear = set ^ (7 & (0u - bit_parity));
  return Spread(clear) | Spread(set) << 1;
}

u32 Parities::EvenWord() const {
  const u32 mask = LowMask(3 + index_bits);
  return (bit_index_xor ^ (0u - bit_parity)) & mask;
}

u32 Parities::OddWord() const { return bit_index_xor & LowMask(3 + index_bits); }

}  // namespace LineColumnEcc
