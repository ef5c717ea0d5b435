// The table-driven reflected CRC-32.
#include "ReflectedCrc32.h"

#include <array>

namespace {

// Entry n is n after eight bit steps, worked out at compile time, so each data byte costs one
// lookup; entry 1 is 0x77073096.
constexpr std::array<u32, 256> kTable = [] {
  std::array<u32, 256> t{};
  for (u32 n = 0; n < 256; ++n) {
    u32 c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}();

}  // namespace

u32 ReflectedCrc32(const u8* data, u32 length) {
  u32 crc = 0xFFFFFFFFu;
  for (u32 i = 0; i < length; ++i) crc = kTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}
