// The boot-ROM BCH code of the Monahans processor family: a binary BCH code over GF(2^15)
// (field polynomial x^15 + x + 1) that corrects 16 bit errors in 2,080 data bytes with 240
// parity bits (30 bytes). Only the encoder is needed; the boot ROM decodes.
#pragma once

#include <array>

#include "nandtypes.h"

// Field elements are kept in exponent form: e (0 to 32766) stands for alpha^e and 32767 for
// the zero element.
class BCH {
 public:
  static constexpr int kFieldOrder = 32767;  // 2^15 - 1; also the zero element's exponent
  static constexpr int kRoots = 240;

  BCH();

  // Entry e is alpha^e as a 15-bit integer (bit i the coefficient of alpha^i); entry 32767
  // is 0.
  static const std::array<int, 32768> exp2IntConversionTable;
  // The generator's roots alpha^r: the cyclotomic cosets {s, 2s, 4s, ...} of s = 1, 3, ...,
  // 31, coset after coset, so that alpha^1 to alpha^32 are roots (designed distance 33).
  static const std::array<int, kRoots> root;

  int multiply(int a, int b) const;
  int add(int a, int b) const;
  // out (degree dp + dq) = p (degree dp) x q (degree dq), coefficients in exponent form.
  void polyMult(const int* p, int dp, const int* q, int dq, int* out) const;
  // rem (dg entries) = msg (degree dm) mod gen (degree dg, leading coefficient 1), all over
  // GF(2); entry i is the coefficient of x^i.
  static void findRemainderGF2(const int* msg, int dm, const int* gen, int dg, int* rem);

  // Coefficient i (0 or 1) of the generator g(x), degree 240.
  const std::array<int, kRoots + 1>& generator() const { return m_generator; }

 private:
  std::array<int, 32768> m_int2ExpConversionTable;  // log: the inverse of the exponent table
  std::array<int, kRoots + 1> m_generator;
};

// Reads the 2,080 bytes at data and writes their 30 parity bytes to ecc. The message puts
// bit k of data byte j at x^(16879 - 8j - k) (bit 0 of byte 0 highest, bit 7 of the last byte
// at x^240); parity byte j holds x^(8j) of r(x) in bit 7 down to x^(8j + 7) in bit 0.
void CalBootRomEcc(const u8* data, u8* ecc);
