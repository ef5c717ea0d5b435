// RS-10: the shortened Reed-Solomon code RS(520,512) over GF(2^10) (x^10 + x^3 + 1) with 8
// check symbols that the mixed-style partition scheme keeps in the spare bytes 6-15 of every
// 528-byte sector of its table pages, and the field class it is built on.
//
//   message    the 512 data bytes as symbols 0..255, D0 the coefficient of x^519, D511 of x^8
//   generator  (x - alpha^1) .. (x - alpha^8), g0..g8 = 836 587 58 928 663 323 51 510 1
//   check      r0..r7 of M(x) mod g(x) as the bit string r0 bits 0-9, r1 bits 0-9, ...,
//              least significant first, into e0..e9; e0..e9 at sector bytes 518-527
//
// Only generated and compared, never used to correct. `BBMgr_MixedStyleMPF` builds its
// generator with RS10_Generator from a copy of its BinaryGaloisField and calls RS10_Encode
// and RS10_Check.
#pragma once

#include "CodeCaller.h"
#include "nandtypes.h"

// GF(2^m) in polynomial form (bit i the coefficient of x^i), its powers of alpha = x in a
// table sized for m = 10; the object is copied member by member.
class BinaryGaloisField {
 public:
  // The field of degree m, its polynomial from the fixed table (m = 2..16: 0x7, 0xB, 0x13,
  // 0x25, 0x43, 0x89, 0x11D, 0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B).
  // Degrees above 10 would write past the 1,024 powers, and degrees 0 and 1 have no
  // polynomial: both raise 552.
  BinaryGaloisField(u32 m, const CodeCaller& caller);

  // The carry-less product of the low 16 bits of a with b, reduced modulo m_dwPolynomial.
  // For building tables and generators; the codes divide through tables.
  u32 Multiply(u32 a, u32 b) const;
  // m_AlphaTo[i mod (size - 1)].
  u32 AlphaFromIndex(u32 i) const { return m_AlphaTo[i % (m_dwSize - 1)]; }
  // The index of the highest set bit; 0 for 0 and 1.
  static u32 Order(u32 a);

  u32 m_dwPolynomial;
  u32 m_dwPrimitive;  // alpha = x
  u32 m_dwSize;       // 2^m
  u16 m_AlphaTo[1024];
};

namespace Rs10 {

constexpr u32 kCheckBytes = 10;
constexpr u32 kCheckAt = 518;  // sector bytes 518-527, spare bytes 6-15

// g[0..8], g[8] = 1, of (x - alpha^1) .. (x - alpha^8) over field.
void RS10_Generator(BinaryGaloisField field, u32 g[9]);

// The ten check bytes of 512 data bytes.
void RS10_Encode(const u8* data, u8* check);
// Whether the sector's bytes 518-527 hold the check bytes of its bytes 0-511.
bool RS10_Check(const u8* sector);

}  // namespace Rs10
