#include "InterleavedSectors.h"

#include <cstring>

namespace Interleave {

void CheckPage(u32 main_bytes, u32 spare_bytes, const CodeCaller& caller) {
  if (main_bytes == 0 || main_bytes % kSectorMain != 0 ||
      static_cast<u64>(spare_bytes) * kSectorMain < static_cast<u64>(main_bytes) * kSectorSpare)
    caller.RaiseF(552, "Interleaved sectors do not fit a page of %u + %u bytes (512 main and 16 spare bytes per sector)",
                  main_bytes, spare_bytes);
}

void PlainToInterleaved(const u8* plain, u8* out, u32 main_bytes, u32 spare_bytes, const CodeCaller& caller) {
  CheckPage(main_bytes, spare_bytes, caller);
  const u8* spare = plain + main_bytes;
  const u32 sectors = (main_bytes + spare_bytes) / kSectorBytes;
  for (u32 k = 0; k < sectors; ++k) {
    std::memcpy(out + kSectorBytes * k, plain + kSectorMain * k, kSectorMain);
    std::memcpy(out + kSectorBytes * k + kSectorMain, spare + kSectorSpare * k, kSectorSpare);
  }
}

void PlainToInterleavedInPlace(u8* page, u32 page_bytes, const CodeCaller& caller) {
  if (page_bytes != kInPlacePage)
    caller.RaiseF(552, "In-place interleave does not fit a page of %u bytes (2112 only)", page_bytes);
  constexpr u32 kMain = 2048, kSectors = 4;
  u8 spare[kInPlacePage - kMain];
  std::memcpy(spare, page + kMain, sizeof spare);
  // From the last sector down: each main byte moves to the same or a higher place, above
  // every main byte still to be moved.
  for (u32 k = kSectors; k-- > 0;) {
    std::memmove(page + kSectorBytes * k, page + kSectorMain * k, kSectorMain);
    std::memcpy(page + kSectorBytes * k + kSectorMain, spare + kSectorSpare * k, kSectorSpare);
  }
}

void InterleavedToPlain(const u8* in, u8* plain, u32 main_bytes, u32 spare_bytes, const CodeCaller& caller) {
  CheckPage(main_bytes, spare_bytes, caller);
  u8* spare = plain + main_bytes;
  const u32 sectors = (main_bytes + spare_bytes) / kSectorBytes;
  for (u32 k = 0; k < sectors; ++k) {
    std::memcpy(plain + kSectorMain * k, in + kSectorBytes * k, kSectorMain);
    std::memcpy(spare + kSectorSpare * k, in + kSectorBytes * k + kSectorMain, kSectorSpare);
  }
}

}  // namespace Interleave
