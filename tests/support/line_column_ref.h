// The line-column Hamming parities of n bytes, one data bit at a time, for the readers of
// the schemes' spare-area codes: LP(2k) and LP(2k + 1) the parity of all bits of the bytes
// whose index has bit k clear and set; CP0 to CP5 the parities over bits {0,2,4,6},
// {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0,1,2,3}, {4,5,6,7} of every byte.
#pragma once

#include "nandtypes.h"

namespace sim::test {

struct LineColumnParities {
  u32 lp = 0;  // bit n = LP(n)
  u32 cp = 0;  // bit n = CP(n)
};

inline LineColumnParities line_column_parities(const u8* d, u32 n) {
  u32 index_bits = 0;
  while ((1u << index_bits) < n) ++index_bits;
  static const int kColumn[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}};
  LineColumnParities p;
  for (u32 i = 0; i < n; ++i) {
    for (int j = 0; j < 8; ++j) {
      if (((d[i] >> j) & 1) == 0) continue;
      for (u32 k = 0; k < index_bits; ++k) p.lp ^= 1u << (2 * k + ((i >> k) & 1));
      for (int c = 0; c < 6; ++c)
        for (int pos : kColumn[c])
          if (pos == j) p.cp ^= 1u << c;
    }
  }
  return p;
}

}  // namespace sim::test
