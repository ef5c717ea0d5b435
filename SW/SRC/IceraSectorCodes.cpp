/*
 * Writes or verifies one check value per chunk of a page in memory. SectorCodesPlace and
 * SectorCodesCheck both take the value from ChunkCode, so they agree on the bytes covered. Placing
 * comes after every other change to the page, since the chunks span the spare area too.
 * CalculateChecksumI4 stands apart from this path.
 */
#include "IceraSectorCodes.h"

#include <bit>

#include "BchCode.h"
#include "byteorder.h"

namespace IceraCodes {

namespace {

constexpr u32 kCheckAt = 8;    // check bytes of chunk j at spare byte 16 j + 8
constexpr u32 kCheckStep = 16;
constexpr u32 kLastChunk4Bit = 520;

BchCode::Gf2Poly Generator() {
  return BchCode::Generator(BchCode::GaloisField(13, 0x25AF), 4);
}

u32 Parity(u32 x, u32 bits) { return static_cast<u32>(std::popcount(x & bits) & 1); }

u32 ChunkLength(ICERA_CODE_E code, u32 j, u32 n) {
  // With 2048 + 64 bytes, chunk 3 starts at 1584 and its 520 bytes end at 2104, where its check
  // bytes begin.
  return code == ICERA_CODE_4BIT && j + 1 == n ? kLastChunk4Bit : kChunkBytes;
}

u64 CheckBytesGet(ICERA_CODE_E code, const u8* at) {
  if (code == ICERA_CODE_16BIT) return get_le16(at);
  return static_cast<u64>(get_le32(at)) | static_cast<u64>(get_le32(at + 4)) << 32;
}

void CheckBytesPut(ICERA_CODE_E code, u8* at, u64 v) {
  if (code == ICERA_CODE_16BIT) {
    put_le16(at, static_cast<u16>(v));
    return;
  }
  // The value has 52 bits, so the top half of byte 6 and all of byte 7 are written as 0 and
  // compared as such.
  put_le32(at, static_cast<u32>(v));
  put_le32(at + 4, static_cast<u32>(v >> 32));
}

// The code of chunk j; the 16-bit code counts the chunk's own check bytes as 0.
u64 ChunkCode(ICERA_CODE_E code, u8* page, u32 main_bytes, u32 j, u32 n) {
  const u8* chunk = page + kChunkBytes * j;
  if (code == ICERA_CODE_4BIT) return CalculateParity(chunk, ChunkLength(code, j, n));
  u8* at = page + main_bytes + kCheckStep * j + kCheckAt;
  const u8 keep[2] = {at[0], at[1]};
  // The page is changed only during the calculation, so it must be writable and not shared with
  // another reader meanwhile.
  at[0] = at[1] = 0;
  const u64 c = mphalnand_ECCCalculate(chunk, kChunkBytes);
  at[0] = keep[0];
  at[1] = keep[1];
  return c;
}

}  // namespace

u32 CalculateChecksumI4(const u8* data, u32 length) {
  u32 sum = 0;
  for (u32 i = 0; i + 4 <= length; i += 4)
    sum += static_cast<u32>(data[i + 1]) << 16 | static_cast<u32>(data[i]) << 8 | data[i + 2];
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) | (sum >> 16);
  // The upper 16 bits of the result are always ones: bytes 01 02 03 00 sum to 0x020103, fold to
  // 0x0105 and give 0xFFFFFEFA.
  return ~sum;
}

u16 mphalnand_ECCCalculate(const u8* data, u32 length) {
  u32 x = 0, index = 0;
  for (u32 i = 0; i < length; ++i) {
    x ^= data[i];
    if ((std::popcount(static_cast<u32>(data[i])) & 1) != 0) index ^= i;
  }
  const u32 low = Parity(x, 0xE3) | Parity(x, 0x9A) << 1 | Parity(x, 0x57) << 2 | Parity(x, 0x2D) << 3;
  // Indexes below 528 need 10 bits, so the code fits 14; a lone 0x01 at index 5 gives 0x5D.
  return static_cast<u16>(low | index << 4);
}

u64 CalculateParity(const u8* data, u32 length) {
  // The division's remainder has bit i for x^i; the register holds x^51 at bit 0.
  const u64 r = BchCode::Division<1, Generator>(BchCode::BitOrder::LsbFirst).Compute(data, length)[0];
  // Reversal moves bit 51 to bit 12, and the shift brings it to bit 0.
  return BchCode::ReverseBits64(r) >> 12;
}

void SectorCodesPlace(ICERA_CODE_E code, u8* page, u32 main_bytes, u32 page_bytes) {
  const u32 n = ChunkCount(page_bytes);
  for (u32 j = 0; j < n; ++j) {
    u8* at = page + main_bytes + kCheckStep * j + kCheckAt;
    CheckBytesPut(code, at, ChunkCode(code, page, main_bytes, j, n));
  }
}

int SectorCodesCheck(ICERA_CODE_E code, u8* page, u32 main_bytes, u32 page_bytes, u64& stored, u64& computed) {
  const u32 n = ChunkCount(page_bytes);
  for (u32 j = 0; j < n; ++j) {
    stored = CheckBytesGet(code, page + main_bytes + kCheckStep * j + kCheckAt);
    computed = ChunkCode(code, page, main_bytes, j, n);
    if (stored != computed) return static_cast<int>(j);
  }
  return -1;
}

}  // namespace IceraCodes
