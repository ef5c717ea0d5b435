// The root algorithm class: construction, host interface, the base set-up and power
// sequence, and the destruction of the object the host was handed.
#include "ZPAlgorithm.h"

#include "LM_Phapi.h"
#include "rtos.h"
#include "stdnand.h"

ZPAlgorithm::ZPAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : ZPAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_GENERIC, PROG_API_BASIC) {}

ZPAlgorithm::ZPAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : m_ProgAPI_p(nullptr),
      m_DevParms_p(parms),
      m_DevPins_p(pins),
      m_AlgoType(type),
      m_APIType(api_type),
      m_BaseAddr(0),
      m_BaseAddr2(0),
      m_BaseAddr3(0) {
  rtos::dbgprintf("ZPAlgorithm Constructed\n");
}

ZPAlgorithm::~ZPAlgorithm() = default;

void ZPAlgorithm::ProgApiPtrSet(ProgAPI* api) {
  m_ProgAPI_p = api;
  if (APITypeGet() == PROG_API_FLASH) LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void ZPAlgorithm::Initialize() {
  if (m_ProgAPI_p == nullptr) return;
  FlashProgAPI* api = static_cast<FlashProgAPI*>(m_ProgAPI_p);
  const u32 base = api->BaseAddrGet();
  const hw::Reg16 gang(api->GangSktBaseAddrGet());
  m_BaseAddr = m_BaseAddr2 = m_BaseAddr3 = base;
  m_GangSktAddr = m_GangSktAddr2 = m_GangSktAddr3 = gang;
  m_CmpValueAddr = hw::Reg16(api->CompareValueAddrGet());
  m_CmpMaskAddr = hw::Reg16(api->CompareMaskAddrGet());
  rtos::dbgprintf("ZPAlgorithm Initialized\n");
}

DEVPARMS* ZPAlgorithm::GetDevParms() { return m_DevParms_p; }
DEVPINS* ZPAlgorithm::GetDevPins() { return m_DevPins_p; }
u32 ZPAlgorithm::AlgoTypeGet() { return m_AlgoType; }
u32 ZPAlgorithm::APITypeGet() { return m_APIType; }

int ZPAlgorithm::PowerUp() {
  if (m_ProgAPI_p == nullptr) return 0;
  FlashProgAPI* api = static_cast<FlashProgAPI*>(m_ProgAPI_p);
  api->Supply1Set(m_DevParms_p->vcc1, true);
  api->Supply2Set(m_DevParms_p->vcc2, true);
  api->Supply3Set(m_DevParms_p->vcc3, true);
  return 0;
}

int ZPAlgorithm::PowerDown() {
  if (m_ProgAPI_p == nullptr) return 0;
  FlashProgAPI* api = static_cast<FlashProgAPI*>(m_ProgAPI_p);
  api->Supply1Set(0, true);
  api->Supply2Set(0, true);
  api->Supply3Set(0, true);
  return 0;
}

void ZPAlgorithm::AlgorithmDestruct(ZPAlgorithm* p) {
  if (p == nullptr) return;
  switch (p->AlgoTypeGet()) {
    case 3:
    case 4:
      delete p;
      break;
    case AlgorithmTypes::ALGO_TYPE_NAND: {
      StdNand* q = static_cast<StdNand*>(p);
      if (p->m_AlgoType & ALGO_TYPE_IN_POOL) {
        rtos::dbgprintf("ZPAlg Destruct: manual delete from LM_Phapi buffer\n");
        q->~StdNand();
        LM_Phapi::AlignedBufFree(q);
      } else {
        delete q;
      }
      break;
    }
    case 8:
    case 9: {
      // Families built on the engine that this module does not create: the full object is
      // found through the virtual destructor and the object's most derived start.
      void* full = dynamic_cast<void*>(p);
      if (p->m_AlgoType & ALGO_TYPE_IN_POOL) {
        rtos::dbgprintf("ZPAlg Destruct: manual delete from LM_Phapi buffer\n");
        p->~ZPAlgorithm();
        LM_Phapi::AlignedBufFree(full);
      } else {
        delete p;
      }
      break;
    }
    case 6:
      delete p;
      break;
    default:
      break;
  }
}
