// Load-module entry: the main process, the signal handshake with the host, and the two
// data blocks the loader and the host read from the module.
#pragma once

#include "nandtypes.h"

class ZPAlgorithm;

// Entry of the module's main process.
void lm_alg_main();
// Creates the algorithm object, runs the handshake and then serves the destroy signal for
// ever.
void LmAlgInit();
// The device file's creation function: the algorithm object, or null.
ZPAlgorithm* AlgoCreate();

// Load-module configuration block (section .lmcon), read by the loader only. Words in the
// target's order; the text area holds one key=value line per setting.
struct LmConfiguration {
  u32 magic;          // 0x2BAD4ADA
  u32 text_capacity;  // 0x1000
  u32 text_length;    // bytes of text in text[]
  u32 reserved_12[2];
  u32 self_address;   // the block's own address, filled in when the module is loaded
  u32 reserved_24[3];
  char name[32];      // "OSE load module", zero-padded
  char text[4096];
};
static_assert(sizeof(LmConfiguration) == 4164);

constexpr u32 LM_CONFIGURATION_MAGIC = 0x2BAD4ADA;

// Algorithm identification block (section .algo_sig), read by the host only.
struct AlgoSignature {
  char maker[40];   // zero-padded
  char text[1000];  // lines separated by "\n", the last without one, then zero bytes
};
static_assert(sizeof(AlgoSignature) == 1040);

extern const LmConfiguration lm_configuration;
extern const AlgoSignature algo_signature;
