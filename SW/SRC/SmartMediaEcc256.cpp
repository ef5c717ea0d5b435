#include "SmartMediaEcc256.h"

#include "LineColumnEcc.h"

namespace SmartMediaEcc {

namespace {

void Pack(const LineColumnEcc::Parities& p, u8* ecc) {
  const u32 lp = p.LineParities();
  ecc[0] = static_cast<u8>(~(lp >> 8));
  ecc[1] = static_cast<u8>(~lp);
  ecc[2] = static_cast<u8>(~(p.ColumnParities() << 2));
}

}  // namespace

void Compute256(const u8* data, u8* ecc) { Pack(LineColumnEcc::Compute(data, 256), ecc); }

void ECC_Monahans_2_3BByte(const u8* sector, u8* ecc) {
  // The pair swap moves byte i to place i ^ 1: the same parities with index bit 0 flipped.
  Pack(LineColumnEcc::Compute(sector, 256).ByteIndexXor(1), ecc);
  Pack(LineColumnEcc::Compute(sector + 256, 256).ByteIndexXor(1), ecc + 3);
}

}  // namespace SmartMediaEcc
