// Byte strings of the ECC tests: seeded random data, the same bytes on every run.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include "nandtypes.h"

namespace ecctest {

using Bytes = std::vector<u8>;

inline Bytes random_bytes(std::size_t n, u32 seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<u8>(rng());
  return b;
}

}  // namespace ecctest
