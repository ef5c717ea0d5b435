// The signal exchange with the host: the connect signal hands the host interface in and
// the algorithm object out; the destroy signal destroys the object and is always answered.
#include "lm_alg.h"

#include "ZPAlgorithm.h"
#include "alg_sig.h"
#include "rtos.h"

namespace {

ZPAlgorithm* CreateAlgorithm() {
  // No host is registered yet, so nothing should raise here; an error must still not end
  // the process.
  try {
    return AlgoCreate();
  } catch (...) {
    rtos::dbgprintf("LmAlgInit():  error raised while creating the algorithm\n");
    return nullptr;
  }
}

}  // namespace

void LmAlgInit() {
  ZPAlgorithm* obj = CreateAlgorithm();

  if (obj == nullptr) {
    rtos::dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
  } else {
    // Only the connect signal: a destroy that arrives first stays queued until the object
    // has been handed over.
    static const rtos::SIGSELECT connect_only[] = {1, ALG_SIG_CONNECT};
    SIGNAL* sig = rtos::receive(connect_only);
    rtos::dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
    try {
      obj->ProgApiPtrSet(sig->connect_in.prog_api);
    } catch (...) {
      // Registering the host initialises the hardware helper, which raises when the board
      // is not recognised. The error has gone to the host; the handshake still answers.
      rtos::dbgprintf("LmAlgInit():  error raised while registering ProgAPI\n");
    }
    SIGNAL* reply = rtos::alloc(sizeof(AlgSigConnectOut), ALG_SIG_CONNECT);
    reply->connect_out.algorithm = obj;
    rtos::send(&reply, rtos::sender(&sig));
    rtos::dbgprintf("LmAlgInit():  Sent ptr to ZPAlgorithm.\n");
    rtos::free_buf(&sig);
  }

  static const rtos::SIGSELECT any_signal[] = {0};
  for (;;) {
    SIGNAL* sig = rtos::receive(any_signal);
    if (sig->sig_no == ALG_SIG_DESTROY) {
      if (obj != nullptr) {
        try {
          ZPAlgorithm::AlgorithmDestruct(obj);
        } catch (...) {
          rtos::dbgprintf("LmAlgInit():  error raised while destroying the algorithm\n");
        }
        obj = nullptr;
      }
      SIGNAL* reply = rtos::alloc(sizeof(AlgSigDestroy), ALG_SIG_DESTROY);
      rtos::send(&reply, rtos::sender(&sig));
    } else {
      rtos::dbgprintf("LmAlgInit(): Received unknown signal\n");
    }
    rtos::free_buf(&sig);
  }
}
