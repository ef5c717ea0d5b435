// A signal layout shared by the OS tests: a number word and two payload words.
#pragma once

#include <atomic>

#include "rtos.h"

struct TestSig {
  u32 number;
  u32 value;
  u32 extra;
};

inline TestSig* body(SIGNAL* sig) { return reinterpret_cast<TestSig*>(sig); }

inline SIGNAL* make_sig(u32 number, u32 value = 0, u32 extra = 0) {
  SIGNAL* sig = rtos::alloc(sizeof(TestSig), number);
  body(sig)->value = value;
  body(sig)->extra = extra;
  return sig;
}

inline void send_new(u32 number, rtos::PROCESS to, u32 value = 0, u32 extra = 0) {
  SIGNAL* sig = make_sig(number, value, extra);
  rtos::send(&sig, to);
}

// Sets a flag when destroyed: shows that a killed process's stack was unwound.
struct UnwindSentinel {
  std::atomic<bool>* flag;
  ~UnwindSentinel() { *flag = true; }
};
