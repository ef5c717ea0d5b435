#include "LineColumnEcc.h"

#include <array>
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

// The XOR of the eight bytes of x.
inline u32 FoldBytes(u64 x) {
  x ^= x >> 32;
  x ^= x >> 16;
  x ^= x >> 8;
  return static_cast<u32>(x & 0xFF);
}

// Bit k: the parity of byte k of x.
inline u32 ByteParities(u64 x) {
  x ^= x >> 4;
  x ^= x >> 2;
  x ^= x >> 1;
  // Bit 0 of byte k moves to bit 56 + k; the eight partial products do not overlap.
  return static_cast<u32>(((x & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}

// Entry v: bits 0..2 the XOR of the places of the set bits of v, bit 3 their parity.
constexpr std::array<u8, 256> kPlaces = [] {
  std::array<u8, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned x = 0, p = 0;
    for (unsigned b = 0; b < 8; ++b)
      if ((v >> b) & 1) {
        x ^= b;
        p ^= 1;
      }
    t[v] = static_cast<u8>(x | p << 3);
  }
  return t;
}();

}  // namespace

Sums::Sums(const u8* data, std::size_t len) {
  const u32 full = static_cast<u32>(len / kBlockBytes);
  const std::size_t rest = len % kBlockBytes;
  Accumulator acc(full + (rest != 0 ? 1 : 0));
  for (u32 s = 0; s < full; ++s) acc.Block(data + kBlockBytes * s, s);
  if (rest != 0) acc.PartialBlock(data + kBlockBytes * full, rest, full);

  lanes_ = Fold(acc.all);
  const u32 terms = 6 + acc.block_bits;
  term_words_ = (terms + 7) / 8;
  terms_[0] = static_cast<u64>(FoldBytes(acc.all[1])) | static_cast<u64>(FoldBytes(Fold(acc.q1))) << 8 |
              static_cast<u64>(FoldBytes(Fold(acc.q2))) << 16 | static_cast<u64>(FoldBytes(Fold(acc.q4))) << 24 |
              static_cast<u64>(FoldBytes(Fold(acc.g1))) << 32 | static_cast<u64>(FoldBytes(Fold(acc.g2))) << 40;
  for (u32 j = 1; j < term_words_; ++j) terms_[j] = 0;
  for (u32 n = 0; n < acc.block_bits; ++n) {
    const u32 t = 6 + n;
    terms_[t / 8] |= static_cast<u64>(FoldBytes(Fold(acc.blk[n]))) << (8 * (t % 8));
  }
  index_bits_ = len <= 1 ? 0 : static_cast<u32>(std::bit_width(len - 1));
}

Parities Sums::Of(u8 mask) const {
  const u64 m = 0x0101010101010101ull * mask;
  const u64 x = lanes_ & m;
  // Bits 0..2 of t are the bit's place in its byte, bits 3..5 the byte's place in its lane.
  const u32 in_byte = kPlaces[FoldBytes(x)];
  u32 s = (in_byte & 7) | (kPlaces[ByteParities(x)] & 7) << 3;
  for (u32 j = 0; j < term_words_; ++j) s |= ByteParities(terms_[j] & m) << (6 + 8 * j);

  Parities r;
  r.bit_index_xor = s;
  r.bit_parity = in_byte >> 3;
  r.index_bits = index_bits_;
  return r;
}

}  // namespace LineColumnEcc
