// References for the shared codes and page formats, written from each code's definition and
// sharing nothing with the code under test: the line-column parities one data bit at a time,
// BCH division by a shift register one message bit at a time, Reed-Solomon long division
// over GF(2^m) with shift-and-add products, and a host that receives the refusals.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CodeCaller.h"
#include "board.h"
#include "job.h"
#include "nandtypes.h"
#include "sim_host.h"

namespace codetest {

using Bytes = std::vector<u8>;

// "12 AB 00" -> {0x12, 0xAB, 0x00}.
inline Bytes hex(const std::string& s) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < s.size(); i += 3) b.push_back(static_cast<u8>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return b;
}

inline std::string to_hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (u8 x : b) {
    std::snprintf(t, sizeof t, "%02X ", x);
    s += t;
  }
  return s;
}

inline Bytes random_bytes(std::size_t n, u32 seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<u8>(rng());
  return b;
}

// n bytes of fill with the given bytes set.
inline Bytes filled(std::size_t n, u8 fill, std::initializer_list<std::pair<std::size_t, u8>> set = {}) {
  Bytes b(n, fill);
  for (auto [i, v] : set) b[i] = v;
  return b;
}

// The messages of every code's random test: a few hundred random inputs, then the messages
// with a single bit set at both ends (bits 0 and 7 of the first and of the last byte).
inline std::vector<Bytes> test_messages(std::size_t n, u32 seed, int random_count = 200) {
  std::vector<Bytes> out;
  for (int i = 0; i < random_count; ++i) out.push_back(random_bytes(n, seed * 1000 + static_cast<u32>(i)));
  for (std::size_t byte : {std::size_t{0}, n - 1})
    for (int bit : {0, 7}) out.push_back(filled(n, 0x00, {{byte, static_cast<u8>(1u << bit)}}));
  return out;
}

// ---------------------------------------------------------------------------------------------
// The line-column Hamming code: LP(2k) / LP(2k+1) the parity of all bits of the bytes whose
// index has bit k clear / set; CP0..CP5 over bits {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7},
// {0,1,2,3}, {4,5,6,7} of every byte.

struct LineColumn {
  std::vector<int> lp;  // lp[n] = LP(n)
  std::array<int, 6> cp{};
  int parity = 0;  // of all bits
};

inline LineColumn line_column(const u8* d, std::size_t n) {
  unsigned index_bits = 0;
  while ((std::size_t{1} << index_bits) < n) ++index_bits;
  static const int columns[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}};
  LineColumn c;
  c.lp.assign(2 * index_bits, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (int j = 0; j < 8; ++j) {
      if (!((d[i] >> j) & 1)) continue;
      c.parity ^= 1;
      for (unsigned k = 0; k < index_bits; ++k) c.lp[2 * k + ((i >> k) & 1)] ^= 1;
      for (int g = 0; g < 6; ++g)
        for (int pos : columns[g])
          if (pos == j) c.cp[g] ^= 1;
    }
  }
  return c;
}

inline LineColumn line_column(const Bytes& d) { return line_column(d.data(), d.size()); }

// The even word CP0, CP2, CP4, LP0, LP2, ... and the odd word CP1, CP3, CP5, LP1, LP3, ...
// from bit 0.
inline u32 even_word(const LineColumn& c) {
  u32 w = static_cast<u32>(c.cp[0] | c.cp[2] << 1 | c.cp[4] << 2);
  for (std::size_t k = 0; 2 * k < c.lp.size(); ++k) w |= static_cast<u32>(c.lp[2 * k]) << (3 + k);
  return w;
}

inline u32 odd_word(const LineColumn& c) {
  u32 w = static_cast<u32>(c.cp[1] | c.cp[3] << 1 | c.cp[5] << 2);
  for (std::size_t k = 0; 2 * k + 1 < c.lp.size(); ++k) w |= static_cast<u32>(c.lp[2 * k + 1]) << (3 + k);
  return w;
}

// Bits from bit 0 of byte 0 upward.
inline Bytes pack_lsb_first(const std::vector<int>& bits, std::size_t bytes) {
  Bytes out(bytes, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) out[i / 8] |= static_cast<u8>(bits[i] << (i % 8));
  return out;
}

// The Monahans six-byte ECC of 512 bytes: word k of the sector (type 1: d[2k] + 256 d[2k+1];
// type 2: 256 d[2k] + d[2k+1]), its even and its odd bits as two 256-byte streams, each
// stream's CP0, CP2, CP4, LP0, LP2, .., LP14, CP1, CP3, CP5, LP1, .., LP15, interleaved bit
// by bit (even stream first) from bit 0 of byte 0.
inline Bytes ref_monahans(const Bytes& d, int type) {
  Bytes even(256, 0), odd(256, 0);
  for (int k = 0; k < 256; ++k) {
    const u32 w = type == 1 ? d[2 * k] | d[2 * k + 1] << 8 : d[2 * k] << 8 | d[2 * k + 1];
    for (int j = 0; j < 8; ++j) {
      even[k] |= static_cast<u8>(((w >> (2 * j)) & 1) << j);
      odd[k] |= static_cast<u8>(((w >> (2 * j + 1)) & 1) << j);
    }
  }
  auto order = [](const LineColumn& c) {
    std::vector<int> s{c.cp[0], c.cp[2], c.cp[4]};
    for (int n = 0; n <= 14; n += 2) s.push_back(c.lp[n]);
    s.insert(s.end(), {c.cp[1], c.cp[3], c.cp[5]});
    for (int n = 1; n <= 15; n += 2) s.push_back(c.lp[n]);
    return s;
  };
  const auto e = order(line_column(even)), o = order(line_column(odd));
  std::vector<int> bits;
  for (std::size_t i = 0; i < e.size(); ++i) bits.insert(bits.end(), {e[i], o[i]});
  return pack_lsb_first(bits, 6);
}

// The SmartMedia packing of 256 bytes, every parity complemented: LP15..LP8, LP7..LP0,
// CP5..CP0 1 1 (bit 7 first).
inline Bytes ref_compute256(const Bytes& d) {
  const LineColumn c = line_column(d);
  std::vector<int> b0, b1, b2;  // bit 0 first
  for (int n = 8; n <= 15; ++n) b0.push_back(!c.lp[n]);
  for (int n = 0; n <= 7; ++n) b1.push_back(!c.lp[n]);
  b2 = {1, 1};
  for (int n = 0; n < 6; ++n) b2.push_back(!c.cp[n]);
  return {pack_lsb_first(b0, 1)[0], pack_lsb_first(b1, 1)[0], pack_lsb_first(b2, 1)[0]};
}

// Its six-byte form of a 512-byte sector: each half with its bytes exchanged in pairs.
inline Bytes ref_monahans_2_3(const u8* d) {
  Bytes out;
  for (int half = 0; half < 2; ++half) {
    Bytes swapped(256);
    for (int i = 0; i < 256; ++i) swapped[i] = d[256 * half + (i ^ 1)];
    const Bytes e = ref_compute256(swapped);
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

// The MTK codes from their table: GetECCVal (even word, odd word, each little-endian);
// make_ecc_256_ECC2 (NOT (even << 12 | odd) AND 7FF7FF, big-endian); make_ecc_8_ECC2
// (NOT (CP0 CP2 CP4 LP0 LP2 LP4 P) with bit 7 0; NOT (CP1 CP3 CP5 LP1 LP3 LP5), 1, 0).
inline Bytes ref_get_ecc_val(const u8* sector) {
  const LineColumn c = line_column(sector, 512);
  const u32 e = even_word(c), o = odd_word(c);
  return {static_cast<u8>(e), static_cast<u8>(e >> 8), static_cast<u8>(o), static_cast<u8>(o >> 8)};
}

inline Bytes ref_ecc256(const u8* data) {
  const LineColumn c = line_column(data, 256);
  const u32 v = ~(even_word(c) << 12 | odd_word(c)) & 0x7FF7FF;
  return {static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
}

inline Bytes ref_ecc8(const u8* data) {
  const LineColumn c = line_column(data, 8);
  std::vector<int> b0{c.cp[0], c.cp[2], c.cp[4], c.lp[0], c.lp[2], c.lp[4], c.parity};
  std::vector<int> b1{c.cp[1], c.cp[3], c.cp[5], c.lp[1], c.lp[3], c.lp[5]};
  for (auto& b : b0) b = !b;
  for (auto& b : b1) b = !b;
  b0.push_back(0);
  b1.push_back(1);
  b1.push_back(0);
  return {pack_lsb_first(b0, 1)[0], pack_lsb_first(b1, 1)[0]};
}

// ---------------------------------------------------------------------------------------------
// Binary BCH: r(x) = m(x) x^d mod g(x) by the shift register, one message bit at a time.
// Polynomials as coefficient vectors, entry i the coefficient of x^i.

using Gf2 = std::vector<int>;

inline Gf2 poly_from_mask(u64 mask) {
  Gf2 g;
  for (unsigned i = 0; i < 64 && (mask >> i) != 0; ++i) g.push_back(static_cast<int>((mask >> i) & 1));
  return g;
}

inline Gf2 poly_from_text(const char* text) {
  Gf2 g;
  for (const char* c = text; *c != '\0'; ++c) g.push_back(*c == '1');
  return g;
}

// msg: the message bits, the highest coefficient first. Answers r[0..d-1].
inline Gf2 bch_remainder(const Gf2& msg, const Gf2& g) {
  const std::size_t d = g.size() - 1;
  Gf2 r(d, 0);
  for (int bit : msg) {
    const int feedback = bit ^ r[d - 1];
    for (std::size_t j = d - 1; j > 0; --j) r[j] = r[j - 1] ^ (feedback & g[j]);
    r[0] = feedback & g[0];
  }
  return r;
}

// Bytes to bits: each byte from bit 0 up (lsb_first) or from bit 7 down.
inline Gf2 bits_of(const Bytes& b, bool lsb_first) {
  Gf2 bits;
  for (u8 x : b)
    for (int q = 0; q < 8; ++q) bits.push_back(lsb_first ? (x >> q) & 1 : (x >> (7 - q)) & 1);
  return bits;
}

// The boot-ROM BCH code: GF(2^15) of x^15 + x + 1, g(x) the product of x + alpha^r over the
// conjugates of alpha^1 .. alpha^32 (degree 240), found here by shift-and-add products.
inline const Gf2& boot_rom_generator() {
  static const Gf2 g = [] {
    auto mul = [](u32 a, u32 b) {
      u32 r = 0;
      for (int i = 0; i < 15; ++i) {
        if ((b >> i) & 1) r ^= a;
        a <<= 1;
        if (a & 0x8000) a ^= 0x8003;
      }
      return r;
    };
    std::vector<bool> root(32767, false);
    for (u32 r = 1; r <= 32; ++r)
      for (u32 c = r; !root[c]; c = c * 2 % 32767) root[c] = true;
    std::vector<u32> poly{1};  // entry i: the coefficient of x^i, in GF(2^15)
    u32 alpha_e = 1;
    for (u32 e = 0; e < 32767; ++e, alpha_e = mul(alpha_e, 2)) {
      if (!root[e]) continue;
      std::vector<u32> next(poly.size() + 1, 0);
      for (std::size_t i = 0; i < poly.size(); ++i) {
        next[i + 1] ^= poly[i];
        next[i] ^= mul(poly[i], alpha_e);
      }
      poly.swap(next);
    }
    Gf2 out;
    for (u32 c : poly) out.push_back(c != 0);
    return out;
  }();
  return g;
}

// The 30 parity bytes of 2,080 bytes: message bits least significant first from the first
// byte (its bit 0 the highest coefficient); byte k, bit 7 - j holds x^(8k + j) of r(x).
inline Bytes ref_boot_rom_ecc(const u8* data) {
  const Gf2 r = bch_remainder(bits_of(Bytes(data, data + 2080), true), boot_rom_generator());
  Bytes out(30, 0);
  for (int k = 0; k < 30; ++k)
    for (int j = 0; j < 8; ++j) out[k] |= static_cast<u8>(r[8 * k + j] << (7 - j));
  return out;
}

// ---------------------------------------------------------------------------------------------
// GF(2^m) with products by shift and add, and Reed-Solomon long division.

struct Field {
  unsigned m;
  u32 poly;  // with its x^m term

  u32 mul(u32 a, u32 b) const {
    u32 r = 0;
    for (unsigned i = 0; i < m; ++i) {
      if ((b >> i) & 1) r ^= a;
      a <<= 1;
      if ((a >> m) & 1) a ^= poly;
    }
    return r;
  }
  u32 alpha_pow(u32 e) const {
    u32 r = 1;
    for (u32 i = 0; i < e; ++i) r = mul(r, 2);
    return r;
  }
  u32 log_alpha(u32 v) const {
    u32 x = 1;
    for (u32 e = 0; e < (1u << m) - 1; ++e, x = mul(x, 2))
      if (x == v) return e;
    return ~0u;
  }
};

// (x + alpha^1) .. (x + alpha^roots): entry i the coefficient of x^i.
inline std::vector<u32> rs_generator(const Field& f, unsigned roots) {
  std::vector<u32> g{1};
  for (unsigned i = 1; i <= roots; ++i) {
    const u32 a = f.alpha_pow(i);
    std::vector<u32> next(g.size() + 1, 0);
    for (std::size_t k = 0; k < g.size(); ++k) {
      next[k + 1] ^= g[k];
      next[k] ^= f.mul(g[k], a);
    }
    g = next;
  }
  return g;
}

// The remainder of M(x) x^d by the monic g(x) of degree d, by long division; msg holds the
// symbols from the highest coefficient. Answers r[0..d-1].
inline std::vector<u32> rs_remainder(const Field& f, const std::vector<u32>& msg, const std::vector<u32>& g) {
  const std::size_t d = g.size() - 1;
  std::vector<u32> c(msg.size() + d, 0);  // c[j]: coefficient of x^j
  for (std::size_t i = 0; i < msg.size(); ++i) c[msg.size() - 1 - i + d] = msg[i];
  for (std::size_t j = c.size(); j-- > d;) {
    if (c[j] == 0) continue;
    const u32 q = c[j];
    for (std::size_t k = 0; k <= d; ++k) c[j - d + k] ^= f.mul(q, g[k]);
  }
  return std::vector<u32>(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(d));
}

// The i.MX controller's Reed-Solomon code over GF(2^9) (x^9 + x^4 + 1): the check bytes of
// a sector. Sector bytes 0-518 and a byte 519 taken as FF, inverted, as a little-endian
// bit stream cut into 462 nine-bit symbols (stream bit 9s the lowest of symbol s); the
// remainder packed as X = r7 + r6 2^9 + ... + r0 2^63, check byte k = NOT (X >> 8k).
inline const Field kGf9{9, 0x211};

inline Bytes ref_nfc(const u8* sector) {
  std::vector<int> stream;
  for (int k = 0; k < 520; ++k) {
    const u8 inv = static_cast<u8>(~(k < 519 ? sector[k] : 0xFF));
    for (int j = 0; j < 8; ++j) stream.push_back((inv >> j) & 1);
  }
  std::vector<u32> symbols(462, 0);
  for (int s = 0; s < 462; ++s)
    for (int b = 0; b < 9; ++b) symbols[s] |= static_cast<u32>(stream[9 * s + b]) << b;
  const std::vector<u32> r = rs_remainder(kGf9, symbols, rs_generator(kGf9, 8));
  std::vector<int> x;  // bit i of X
  for (int reg = 7; reg >= 0; --reg)
    for (int b = 0; b < 9; ++b) x.push_back((r[reg] >> b) & 1);
  Bytes out(9, 0);
  for (int i = 0; i < 72; ++i) out[i / 8] |= static_cast<u8>(x[i] << (i % 8));
  for (auto& b : out) b = static_cast<u8>(~b);
  return out;
}

// RS-10 over GF(2^10) (x^10 + x^3 + 1): the ten check bytes of 512 data bytes, D0 the
// coefficient of x^519; r0..r7 as one bit string, least significant first.
inline const Field kGf10{10, 0x409};

inline Bytes ref_rs10(const u8* data) {
  const std::vector<u32> msg(data, data + 512);
  const std::vector<u32> r = rs_remainder(kGf10, msg, rs_generator(kGf10, 8));
  Bytes out(10, 0);
  for (int i = 0; i < 80; ++i) out[i / 8] |= static_cast<u8>(((r[i / 10] >> (i % 10)) & 1) << (i % 8));
  return out;
}

// ---------------------------------------------------------------------------------------------
// A host for the codes' refusals: what the host's error service raised, and the event log.

class CodeHost {
 public:
  CodeHost() : board_(std::make_unique<sim::Board>(job_.board)), host_(std::make_unique<sim::SimHost>(job_, *board_)) {}

  static constexpr const char* kFile = "BBMgr_CodeCaller";
  static constexpr u16 kLine = 321;

  CodeCaller caller() { return CodeCaller{host_.get(), kFile, kLine}; }
  const std::vector<std::string>& event_log() const { return host_->event_log(); }

 private:
  sim::Job job_;
  std::unique_ptr<sim::Board> board_;
  std::unique_ptr<sim::SimHost> host_;
};

}  // namespace codetest
