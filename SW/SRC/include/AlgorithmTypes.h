// Enumerations shared by the host and every algorithm family.
#pragma once

#include "nandtypes.h"

struct AlgorithmTypes {
  enum ALGO_TYPE_E : u32 {
    ALGO_TYPE_GENERIC = 1,
    ALGO_TYPE_FLASH = 2,
    ALGO_TYPE_NAND = 5,
  };

  enum DEV_OP_E : u32 {
    DEV_OP_IDCHECK = 0,
    DEV_OP_BLANKCHECK = 1,
    DEV_OP_ERASE = 2,
    DEV_OP_PROGRAM = 3,
    DEV_OP_VERIFY = 5,
    DEV_OP_READ = 6,
    DEV_OP_BADBLOCK = 7,
    DEV_OP_PROG_VERIFY = 10,
    DEV_OP_READ_VERIFY = 13,
    DEV_OP_NONE = 22,
  };

  enum ALG_SUPPORT_QUERY_E : u32 {
    ALG_SUPPORT_IMAGE_PAGING = 0,
    ALG_SUPPORT_VELOSTREAM = 2,
  };
};

enum PROG_API_TYPE_E : u32 {
  PROG_API_BASIC = 1,
  PROG_API_FLASH = 2,
};
