// The FlashFX schemes' software ECCs, packed from the line-column Hamming code.
#include "FfxEcc.h"

#include "LineColumnEcc.h"

namespace FfxEcc {

u32 DclEccGenerate(const u8* data, u32 length) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, length);
  return ~(p.ColumnParities() | p.LineParities() << 6);
}

u32 NANDCalcSwEcc(const u8* data, u32 length) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, length);
  return p.OddWord() | p.EvenWord() << 12;
}

}  // namespace FfxEcc
