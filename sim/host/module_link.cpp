// Load, handshake and destruction of the load module, in process.
#include "module_link.h"

#include "ProgAPI.h"
#include "alg_sig.h"

// The load module's entry. Weak, so that programs built without the algorithm still link;
// connect() then reports that no module is linked in.
extern void lm_alg_main() __attribute__((weak));

namespace sim {

ModuleLink::ModuleLink(Entry entry) : entry_(entry != nullptr ? entry : &lm_alg_main) {}

ModuleLink::~ModuleLink() {
  if (pid_ != 0 && algorithm_ != nullptr && !destroyed_) destroy();
  kill();
}

bool ModuleLink::connect(FlashProgAPI* host, rtos::OSTIME timeout_ms) {
  if (entry_ == nullptr) {
    error_ = "the load module is not linked in";
    return false;
  }
  if (pid_ == 0) pid_ = rtos::create_process(module_process_name, entry_);
  SIGNAL* sig = rtos::alloc(sizeof(AlgSigConnectIn), ALG_SIG_CONNECT);
  sig->connect_in.prog_api = host;
  rtos::send(&sig, pid_);
  static const rtos::SIGSELECT connect_only[] = {1, ALG_SIG_CONNECT};
  SIGNAL* reply = rtos::receive_w_tmo(timeout_ms, connect_only);
  if (reply == nullptr) {
    error_ = "the load module did not answer the connect signal";
    return false;
  }
  algorithm_ = rtos::sigsize(&reply) >= sizeof(AlgSigConnectOut) ? reply->connect_out.algorithm : nullptr;
  rtos::free_buf(&reply);
  if (algorithm_ == nullptr) {
    error_ = "the load module answered the connect signal without an algorithm object";
    return false;
  }
  return true;
}

bool ModuleLink::destroy(rtos::OSTIME timeout_ms) {
  if (pid_ == 0) {
    error_ = "the load module is not running";
    return false;
  }
  SIGNAL* sig = rtos::alloc(sizeof(AlgSigDestroy), ALG_SIG_DESTROY);
  rtos::send(&sig, pid_);
  static const rtos::SIGSELECT destroy_only[] = {1, ALG_SIG_DESTROY};
  SIGNAL* reply = rtos::receive_w_tmo(timeout_ms, destroy_only);
  if (reply == nullptr) {
    error_ = "the load module did not answer the destroy signal";
    return false;
  }
  rtos::free_buf(&reply);
  destroyed_ = true;
  algorithm_ = nullptr;
  return true;
}

void ModuleLink::kill() {
  if (pid_ == 0) return;
  rtos::kill_proc(pid_);
  pid_ = 0;
}

}  // namespace sim
