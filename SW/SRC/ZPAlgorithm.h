// Root of the algorithm class family: the host interface, the device records, the type
// words and the few hardware addresses every algorithm keeps. The host holds the object
// through this view.
#pragma once

#include "AlgorithmTypes.h"
#include "DevRecords.h"
#include "ProgAPI.h"
#include "hw.h"
#include "nandtypes.h"

class ZPAlgorithm {
 public:
  // Bit 31 of the type word: the object lies in the static pool of LM_Phapi.
  static constexpr u32 ALGO_TYPE_IN_POOL = 0x80000000u;

  ZPAlgorithm(DEVPARMS* parms, DEVPINS* pins);
  ZPAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type, PROG_API_TYPE_E api_type);

  virtual void ProgApiPtrSet(ProgAPI* api);
  virtual void Initialize();
  virtual DEVPARMS* GetDevParms();
  virtual DEVPINS* GetDevPins();
  virtual u32 AlgoTypeGet();
  virtual u32 APITypeGet();
  virtual int PowerUp();
  virtual int PowerDown();
  virtual ~ZPAlgorithm();

  // Destroys an algorithm object handed out through this view; null does nothing.
  static void AlgorithmDestruct(ZPAlgorithm* p);

 protected:
  ProgAPI* m_ProgAPI_p;
  DEVPARMS* m_DevParms_p;
  DEVPINS* m_DevPins_p;
  u32 m_AlgoType;  // ALGO_TYPE_E in the low 16 bits, ALGO_TYPE_IN_POOL
  u32 m_APIType;   // PROG_API_TYPE_E
  // Kept from the host by Initialize, three times over as the host lays them out.
  u32 m_BaseAddr;
  hw::Reg16 m_GangSktAddr;
  u32 m_BaseAddr2;
  hw::Reg16 m_GangSktAddr2;
  u32 m_BaseAddr3;
  hw::Reg16 m_GangSktAddr3;
  hw::Reg16 m_CmpValueAddr;  // expected word of every bus compare
  hw::Reg16 m_CmpMaskAddr;   // set bits are left out of the compare
};
