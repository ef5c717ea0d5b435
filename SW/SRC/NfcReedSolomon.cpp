/*
 * Computes a sector's check bytes by polynomial division: the inverted sector goes through the
 * divider one 9-bit symbol at a time, and the eight remainder registers are packed and inverted
 * again. The divider is built on first use and shared, while the remainder is local to each call.
 */
#include "NfcReedSolomon.h"

#include <array>

#include "BchCode.h"
#include "ReedSolomon.h"
#include "rtos.h"

namespace NfcReedSolomon {

namespace {

constexpr unsigned kBits = 9;
constexpr u32 kField = 0x211;
constexpr u32 kProtected = 519;  // sector bytes 0-518
constexpr u32 kSymbols = 462;
constexpr u32 kCheckBytes = 9;
constexpr u32 kCheckAt = 519;
// log_alpha of g0 .. g7.
constexpr std::array<u32, 8> kGeneratorLogs = {36, 427, 227, 130, 112, 121, 209, 400};

const ReedSolomon::Remainder8& Division() {
  // Constructed before the divider, whose generator coefficients are looked up in it.
  static const BchCode::GaloisField field(kBits, kField);
  static const ReedSolomon::Remainder8 division = [] {
    std::array<u32, 8> g{};
    for (unsigned i = 0; i < 8; ++i) g[i] = field.Exp(kGeneratorLogs[i]);
    return ReedSolomon::Remainder8(kBits, g, field);
  }();
  return division;
}

// From the highest register down, 9 bits each, inverted bytes.
void Pack(const unsigned int* registers, unsigned count, u8* out, u32 bytes) {
  u64 acc = 0;
  unsigned held = 0;
  u32 k = 0;
  for (unsigned j = count; j-- > 0 && k < bytes;) {
    // At most 7 bits remain from the previous symbol. With r7 = 0x101 and r6 = 0, byte 0 is FE and
    // the leftover bit makes byte 1 FE too.
    acc |= static_cast<u64>(registers[j] & 0x1FF) << held;
    for (held += kBits; held >= 8 && k < bytes; held -= 8, acc >>= 8) out[k++] = static_cast<u8>(~acc);
  }
}

}  // namespace

void ComputeNFC_ECC_IMX35(const u8* page, u8* check, int offset) {
  const u8* sector = page + offset;
  // The inverted message with byte 519 as FF (0 inverted); symbols read two bytes at a time.
  u8 msg[kProtected + 2] = {};
  for (u32 k = 0; k < kProtected; ++k) msg[k] = static_cast<u8>(~sector[k]);
  const ReedSolomon::Remainder8& division = Division();
  ReedSolomon::Remainder8::Register r = 0;
  for (u32 s = 0; s < kSymbols; ++s) {
    const u32 bit = kBits * s;
    // Two bytes always hold a symbol, as it starts at bit 7 at the latest. The last, s = 461,
    // starts at bit 5 of byte 518 and ends in byte 519.
    const u32 w = static_cast<u32>(msg[bit / 8]) | static_cast<u32>(msg[bit / 8 + 1]) << 8;
    division.Step(r, (w >> (bit % 8)) & 0x1FF);
  }
  unsigned registers[8];
  for (unsigned i = 0; i < 8; ++i) registers[i] = division.Symbol(r, i);
  Pack(registers, 8, check, kCheckBytes);
}

void ComputeNFC_ECC_IMX25(const u8* page, u8* check, int offset) {
  ComputeNFC_ECC_IMX35(page, check, offset);
  rtos::dbgprintf("ECC : ");
  for (u32 k = 0; k < kCheckBytes; ++k) rtos::dbgprintf("%2X ", check[k]);
}

void calc_spare(int n, const unsigned int* registers, u8* sector) {
  // The 18n register bits fill whole bytes only when n is a multiple of 4.
  Pack(registers, static_cast<unsigned>(2 * n), sector + kCheckAt, static_cast<u32>(9 * n / 4));
}

}  // namespace NfcReedSolomon
