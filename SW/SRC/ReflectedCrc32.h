// The standard reflected CRC-32: polynomial 0xEDB88320 (0x04C11DB7 bit-reversed), register
// from 0xFFFFFFFF, bytes taken least significant bit first through the usual 256-entry
// table, the result complemented. "123456789" gives CBF43926.
#pragma once

#include "nandtypes.h"

u32 ReflectedCrc32(const u8* data, u32 length);
