// The flash algorithm interface: whole-device operations and the sector list. Every
// operation this class does not provide raises error 33 through the host, naming FlashAlg.
#pragma once

#include "ZPAlgorithm.h"

class FlashAlg : public ZPAlgorithm {
 public:
  // Error code of an operation the algorithm does not support.
  static constexpr u32 ALG_ERR_UNSUPPORTED = 33;

  FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects)
      : ZPAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_FLASH), m_DevSectors_p(sects) {}

  void ProgApiPtrSet(ProgAPI* api) override;
  int PowerUp() override { return Unsupported(__LINE__); }
  int PowerDown() override { return Unsupported(__LINE__); }

  virtual bool IDCheck() { return Unsupported(__LINE__) == 0; }
  virtual int BlankCheck() { return Unsupported(__LINE__); }
  virtual int Erase() { return Unsupported(__LINE__); }
  virtual int Program() { return Unsupported(__LINE__); }
  virtual int Protect() { return Unsupported(__LINE__); }
  virtual int Verify() { return Unsupported(__LINE__); }
  virtual DEVSECTORS* GetDevSectors() { return m_DevSectors_p; }
  virtual u32 GetNumSectors() { return m_DevParms_p->num_sectors; }
  virtual int Read() { return Unsupported(__LINE__); }
  virtual int Function1(void* arg, int n) { return Unsupported(__LINE__); }
  virtual int Function2(void* arg, int n) { return Unsupported(__LINE__); }
  virtual int Function3(void* arg, int n) { return Unsupported(__LINE__); }
  virtual int Op1(void* arg, int n) { return Unsupported(__LINE__); }
  virtual int Op2(void* arg, int n) { return Unsupported(__LINE__); }
  virtual int Op3(void* arg, int n) { return Unsupported(__LINE__); }
  virtual int EraseBlock(int block) { return Unsupported(__LINE__); }
  virtual int ProgramBlock(int block) { return Unsupported(__LINE__); }
  virtual int ProtectBlock(int block) { return Unsupported(__LINE__); }

 protected:
  // The host's error service. Before the host interface is known the error can only be
  // printed (LM_Phapi's rule), and the caller goes on.
  void AlgExceptionThrow(u32 code, u16 line, const char* file, const char* msg);

  FlashProgAPI* m_FlashProgAPI_p = nullptr;
  DEVSECTORS* m_DevSectors_p;

 private:
  // Raises 33; answers 33 when the error could only be printed.
  int Unsupported(int line) {
    AlgExceptionThrow(ALG_ERR_UNSUPPORTED, static_cast<u16>(line), "FlashAlg", nullptr);
    return static_cast<int>(ALG_ERR_UNSUPPORTED);
  }
};
