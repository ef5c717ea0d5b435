#include "BadBlockMgr_Ecc.h"

#include "BadBlockMgr.h"

#include "LineColumnEcc.h"

namespace BadBlockMgrEcc {

namespace {

// LP0..LP17 in bits 0..17, CP0..CP5 in bits 18..23: byte k of this value is byte k of the
// EccGen3 packing.
u32 EccGen3Value(const u8* data) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, 512);
  return p.LineParities() | p.ColumnParities() << 18;
}

}  // namespace

void EccGen3(const u8* data, bool invert, u8 ecc[3]) {
  u32 v = EccGen3Value(data);
  if (invert) v = ~v;
  ecc[0] = static_cast<u8>(v);
  ecc[1] = static_cast<u8>(v >> 8);
  ecc[2] = static_cast<u8>(v >> 16);
}

void make_ecc_512(const u8* data, u8 ecc[3]) {
  const u32 v = EccGen3Value(data);
  // LP0/LP1 and LP2/LP3 change places in byte 0.
  const u32 b0 = (v & 0xF0) | (v & 0x05) << 1 | (v & 0x0A) >> 1;
  ecc[0] = static_cast<u8>(b0);
  ecc[1] = static_cast<u8>(v >> 8);
  ecc[2] = static_cast<u8>(v >> 16);
}

}  // namespace BadBlockMgrEcc

u8 BadBlockMgr::ecc_gen[3];

void BadBlockMgr::EccGen3(const u8* data, bool invert) { BadBlockMgrEcc::EccGen3(data, invert, ecc_gen); }

void BadBlockMgr::make_ecc_512(const u8* data) { BadBlockMgrEcc::make_ecc_512(data, ecc_gen); }
