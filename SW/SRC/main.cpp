// Entry of the load module's main process.
#include "lm_alg.h"
#include "rtos.h"

void lm_alg_main() {
  LmAlgInit();
  // LmAlgInit serves the host for ever; should it come back, the process stops itself.
  rtos::stop(rtos::current_process());
}
