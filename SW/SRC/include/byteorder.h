// Byte-order helpers. The target is big-endian: a 16-bit bus word taken from a byte buffer
// is b[2k] << 8 | b[2k+1]. On-device structures are written field by field through these
// helpers, never by copying or reinterpreting a struct.
#pragma once

#include "nandtypes.h"

inline u16 get_be16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
inline u16 get_le16(const u8* p) { return static_cast<u16>(p[1] << 8 | p[0]); }
inline u32 get_be32(const u8* p) {
  return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}
inline u32 get_le32(const u8* p) {
  return static_cast<u32>(p[3]) << 24 | static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[1]) << 8 | p[0];
}
inline void put_be16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v >> 8);
  p[1] = static_cast<u8>(v);
}
inline void put_le16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}
inline void put_be32(u8* p, u32 v) {
  p[0] = static_cast<u8>(v >> 24);
  p[1] = static_cast<u8>(v >> 16);
  p[2] = static_cast<u8>(v >> 8);
  p[3] = static_cast<u8>(v);
}
inline void put_le32(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
  p[2] = static_cast<u8>(v >> 16);
  p[3] = static_cast<u8>(v >> 24);
}
inline u16 swap16(u16 v) { return static_cast<u16>(v << 8 | v >> 8); }
