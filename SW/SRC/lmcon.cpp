// Load-module configuration block: the settings the loader reads before it starts the
// main process.
#include "lm_alg.h"

#define LMCON_TEXT                                                   \
  "OSE_LM_IDENTITY=7281905E\n"                                       \
  "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"    \
  "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"          \
  "OSE_LM_POOL_SIZE=0x8000\n"                                        \
  "OSE_LM_SUPERVISOR_MODE=YES\n"                                     \
  "OSE_LM_MAIN_NAME=7281905E\n"                                      \
  "OSE_LM_MAIN_STACK_SIZE=0x1000\n"                                  \
  "OSE_LM_MAIN_PRIORITY=20\n"

[[gnu::used, gnu::section(".lmcon")]] extern const LmConfiguration lm_configuration = {
    LM_CONFIGURATION_MAGIC,
    sizeof(LmConfiguration::text),
    sizeof(LMCON_TEXT) - 1,
    {0, 0},
    0,
    {0, 0, 0},
    "OSE load module",
    LMCON_TEXT,
};
