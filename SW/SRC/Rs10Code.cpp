/*
 * Computes and compares the ten check bytes of a 512-byte sector. A field object supplies products
 * and powers of alpha, RS10_Generator turns them into the generator polynomial, and Division
 * builds the remainder table from that on first use and keeps it for later calls. RS10_Encode runs
 * the data through the table and packs the remainder; RS10_Check encodes again and compares with
 * the stored bytes.
 */
#include "Rs10Code.h"

#include <array>
#include <bit>
#include <cstring>

#include "ReedSolomon.h"

namespace {

constexpr u32 kPolynomials[17] = {0,     0,     0x7,   0xB,    0x13,   0x25,   0x43,   0x89,  0x11D,
                                  0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};
constexpr u32 kMaxDegree = 10;  // the power table holds 1,024 entries
const char* const kFile = "Rs10Code";

u32 Order64(u64 a) { return a <= 1 ? 0 : static_cast<u32>(std::bit_width(a) - 1); }

}  // namespace

BinaryGaloisField::BinaryGaloisField(u32 m, const CodeCaller& caller) {
  if (m < 2 || m > kMaxDegree)
    caller.RaiseF(552, "BinaryGaloisField: degree %u does not fit (2 to %u, 1024 powers)", m, kMaxDegree);
  m_dwPolynomial = kPolynomials[m];
  m_dwPrimitive = 2;
  m_dwSize = 1u << m;
  std::memset(m_AlphaTo, 0, sizeof m_AlphaTo);
  m_AlphaTo[0] = 1;
  for (u32 i = 1; i < m_dwSize; ++i) m_AlphaTo[i] = static_cast<u16>(Multiply(m_AlphaTo[i - 1], m_dwPrimitive));
}

u32 BinaryGaloisField::Multiply(u32 a, u32 b) const {
  u64 p = 0;
  for (u32 i = 0; i < 16; ++i)
    if ((a >> i) & 1) p ^= static_cast<u64>(b) << i;
  const u32 degree = Order(m_dwPolynomial);
  // Each pass cancels the highest set bit, so the degree falls until the value fits the field. For
  // m = 10, 2 x 0x200 = 0x400 becomes 0x400 ^ 0x409 = 0x009.
  for (u32 top = Order64(p); p > 1 && top >= degree; top = Order64(p)) p ^= static_cast<u64>(m_dwPolynomial) << (top - degree);
  return static_cast<u32>(p);
}

u32 BinaryGaloisField::Order(u32 a) { return Order64(a); }

namespace Rs10 {

namespace {

constexpr unsigned kBits = 10;
constexpr u32 kData = 512;

const ReedSolomon::Remainder8& Division() {
  static const ReedSolomon::Remainder8 division = [] {
    const BinaryGaloisField field(kBits, CodeCaller{nullptr, kFile, __LINE__});
    u32 g[9];
    RS10_Generator(field, g);
    std::array<u32, 8> low{};
    for (unsigned i = 0; i < 8; ++i) low[i] = g[i];
    return ReedSolomon::Remainder8(kBits, low, field);
  }();
  return division;
}

}  // namespace

void RS10_Generator(BinaryGaloisField field, u32 g[9]) {
  for (int i = 0; i < 9; ++i) g[i] = 0;
  g[0] = 1;
  for (u32 i = 1; i <= 8; ++i) {
    const u32 root = field.AlphaFromIndex(i);
    g[i] = 1;
    // Multiplies the polynomial so far by (x - root) in place; n runs downwards so that g[n - 1]
    // still holds its old value. After i = 2 the result is x^2 + 6x + 8.
    for (u32 n = i - 1; n >= 1; --n) g[n] = (g[n] == 0 ? 0 : field.Multiply(g[n], root)) ^ g[n - 1];
    g[0] = field.AlphaFromIndex(i * (i + 1) / 2);
  }
}

void RS10_Encode(const u8* data, u8* check) {
  const ReedSolomon::Remainder8& division = Division();
  ReedSolomon::Remainder8::Register r = 0;
  for (u32 j = 0; j < kData; ++j) division.Step(r, data[j]);
  // The bit string r0, r1, ... from bit 0.
  unsigned __int128 x = 0;
  // Eight symbols of 10 bits fill the ten bytes exactly: byte 0 takes r0's low eight bits, byte 1
  // r0's top two bits below r1's low six.
  for (unsigned i = 0; i < 8; ++i) x |= static_cast<unsigned __int128>(division.Symbol(r, i)) << (kBits * i);
  for (u32 k = 0; k < kCheckBytes; ++k) check[k] = static_cast<u8>(x >> (8 * k));
}

bool RS10_Check(const u8* sector) {
  u8 check[kCheckBytes];
  RS10_Encode(sector, check);
  return std::memcmp(check, sector + kCheckAt, kCheckBytes) == 0;
}

}  // namespace Rs10
