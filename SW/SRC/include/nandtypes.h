// Fixed-width types shared by the algorithm, the platform stand-ins and the simulator.
// Every 32-bit word of a record, signal or operation signature is u32 (never unsigned long,
// which is 64 bits on this host).
#pragma once

#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

constexpr int MAX_SOCKET_NUM = 4;
