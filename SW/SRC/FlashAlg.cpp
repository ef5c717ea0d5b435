// FlashAlg: host interface and the error route of the default operations.
#include "FlashAlg.h"

#include "LM_Phapi.h"

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
  // Kept before the registration, which may raise (board not recognised): the object then
  // still reaches the host's error service.
  m_FlashProgAPI_p = static_cast<FlashProgAPI*>(api);
  ZPAlgorithm::ProgApiPtrSet(api);
}

void FlashAlg::AlgExceptionThrow(u32 code, u16 line, const char* file, const char* msg) {
  LM_Phapi::HostExceptionThrow(m_FlashProgAPI_p, code, line, file, msg);
}
