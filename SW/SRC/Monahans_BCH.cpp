#include "Monahans_BCH.h"

#include <vector>

#include "BchCode.h"
#include "rtos.h"

namespace {

constexpr int kDataBytes = 2080;
constexpr int kParityBytes = 30;

constexpr std::array<int, 32768> MakeExpTable() {
  std::array<int, 32768> t{};
  int v = 1;
  for (int e = 0; e < BCH::kFieldOrder; ++e) {
    t[e] = v;
    v <<= 1;
    if (v & 0x8000) v ^= 0x8003;  // alpha^15 = alpha + 1
  }
  t[BCH::kFieldOrder] = 0;
  return t;
}

constexpr std::array<int, BCH::kRoots> MakeRootTable() {
  std::array<int, BCH::kRoots> t{};
  int n = 0;
  for (int s = 1; s <= 31; s += 2) {
    int r = s;
    for (int i = 0; i < 15; ++i) {
      t[n++] = r;
      r = 2 * r % BCH::kFieldOrder;
    }
  }
  return t;
}

inline u8 ReverseByte(u32 b) {
  return static_cast<u8>(BchCode::ReverseBitsInBytes(b & 0xFF));
}

}  // namespace

const std::array<int, 32768> BCH::exp2IntConversionTable = MakeExpTable();
const std::array<int, BCH::kRoots> BCH::root = MakeRootTable();

BCH::BCH() {
  for (int e = 0; e < kFieldOrder; ++e) m_int2ExpConversionTable[exp2IntConversionTable[e]] = e;
  m_int2ExpConversionTable[0] = kFieldOrder;

  // g(x) = product of (x + alpha^r) over the roots, coefficients in exponent form.
  std::vector<int> g(kRoots + 1, kFieldOrder), next(kRoots + 1, kFieldOrder);
  g[0] = 0;
  for (int i = 0; i < kRoots; ++i) {
    const int factor[2] = {root[i], 0};
    polyMult(g.data(), i, factor, 1, next.data());
    g.swap(next);
  }
  for (int i = 0; i <= kRoots; ++i) {
    if (g[i] != 0 && g[i] != kFieldOrder) rtos::dbgprintf("BCH constructor error!\n");
    m_generator[i] = g[i] == 0 ? 1 : 0;
  }
}

int BCH::multiply(int a, int b) const {
  if (a == kFieldOrder || b == kFieldOrder) return kFieldOrder;
  return (a + b) % kFieldOrder;
}

int BCH::add(int a, int b) const {
  return m_int2ExpConversionTable[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]];
}

void BCH::polyMult(const int* p, int dp, const int* q, int dq, int* out) const {
  for (int k = 0; k <= dp + dq; ++k) out[k] = kFieldOrder;
  for (int i = 0; i <= dp; ++i)
    for (int j = 0; j <= dq; ++j) out[i + j] = add(out[i + j], multiply(p[i], q[j]));
}

void BCH::findRemainderGF2(const int* msg, int dm, const int* gen, int dg, int* rem) {
  // Long division on a copy of the message; gen's leading coefficient cancels the top term.
  std::vector<int> work(msg, msg + dm + 1);
  for (int i = dm; i >= dg; --i)
    if (work[i] & 1)
      for (int j = 0; j <= dg; ++j) work[i - dg + j] ^= gen[j] & 1;
  for (int i = 0; i < dg; ++i) rem[i] = i <= dm ? work[i] & 1 : 0;
}

void CalBootRomEcc(const u8* data, u8* ecc) {
  // Built on the first call and kept for the program's life. The division takes the bytes
  // from bit 0 up, which is the message's order of falling powers.
  static const BCH bch;
  static const BchCode::Remainder<4> division(
      BchCode::Gf2Poly(bch.generator().begin(), bch.generator().end()), BchCode::BitOrder::LsbFirst);

  const BchCode::Remainder<4>::Value r = division.Compute(data, kDataBytes);
  for (int j = 0; j < kParityBytes; ++j) ecc[j] = ReverseByte(static_cast<u32>(r[j / 8] >> (8 * (j % 8))));
}
