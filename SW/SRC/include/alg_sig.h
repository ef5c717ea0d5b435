// Signals between the host and the load module. The number is the first word; the
// pointers of the handshake travel in pointer-sized fields.
#pragma once

#include "rtos.h"

class ProgAPI;
class ZPAlgorithm;

constexpr rtos::SIGSELECT ALG_SIG_CONNECT = 3;
constexpr rtos::SIGSELECT ALG_SIG_DESTROY = 4;

struct AlgSigConnectIn {
  rtos::SIGSELECT sig_no;
  ProgAPI* prog_api;
};

struct AlgSigConnectOut {
  rtos::SIGSELECT sig_no;
  ZPAlgorithm* algorithm;
};

struct AlgSigDestroy {
  rtos::SIGSELECT sig_no;
};

union SIGNAL {
  rtos::SIGSELECT sig_no;
  AlgSigConnectIn connect_in;
  AlgSigConnectOut connect_out;
  AlgSigDestroy destroy;
};
