// The page-wise interface (AlgImagePaging), the 64-bit device description (Alg64) and the
// algorithm base that joins them with FlashAlg. Every operation FlashAlg64 does not
// provide raises error 33 through the host, naming FlashAlg64.
#pragma once

#include "FlashAlg.h"

class AlgImagePaging {
 public:
  virtual ~AlgImagePaging() = default;
  virtual int Program(ImagePageInfo& info) = 0;
  virtual int Verify(ImagePageInfo& info) = 0;
  virtual int VerifySecProt() = 0;
  virtual int Read(ImagePageInfo& info) = 0;
  virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
    if (out != nullptr) *out = nullptr;
    return query == AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING;
  }
};

class Alg64 {
 public:
  Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_DevSectorGroups_p(groups), m_DevParms64_p(parms64) {}
  virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_DevSectorGroups_p; }
  virtual DEVPARMS_64* GetDevParms64() { return m_DevParms64_p; }
  virtual ~Alg64() = default;

 protected:
  DEVSECTORGROUPS* m_DevSectorGroups_p;
  DEVPARMS_64* m_DevParms64_p;
};

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
 public:
  FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects)
      : FlashAlg(parms, pins, sects), Alg64(nullptr, nullptr) {}
  FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, DEVSECTORGROUPS* groups, DEVPARMS_64* parms64)
      : FlashAlg(parms, pins, sects), Alg64(groups, parms64) {}

  // The whole-device forms stay FlashAlg's.
  using FlashAlg::Program;
  using FlashAlg::Read;
  using FlashAlg::Verify;

  int PowerUp() override { return Unsupported(__LINE__); }
  int PowerDown() override { return Unsupported(__LINE__); }
  bool IDCheck() override { return Unsupported(__LINE__) == 0; }
  int BlankCheck() override { return Unsupported(__LINE__); }
  int Erase() override { return Unsupported(__LINE__); }
  int Protect() override { return Unsupported(__LINE__); }
  int Program(ImagePageInfo& info) override { return Unsupported(__LINE__); }
  int Verify(ImagePageInfo& info) override { return Unsupported(__LINE__); }
  int Read(ImagePageInfo& info) override { return Unsupported(__LINE__); }
  int VerifySecProt() override { return Unsupported(__LINE__); }
  virtual int ReadSecProt() { return Unsupported(__LINE__); }
  int EraseBlock(int block) override { return Unsupported(__LINE__); }
  int ProgramBlock(int block) override { return Unsupported(__LINE__); }
  int ProtectBlock(int block) override { return Unsupported(__LINE__); }
  int Function1(void* arg, int n) override { return Unsupported(__LINE__); }
  int Function2(void* arg, int n) override { return Unsupported(__LINE__); }
  int Function3(void* arg, int n) override { return Unsupported(__LINE__); }
  int Op1(void* arg, int n) override { return Unsupported(__LINE__); }
  int Op2(void* arg, int n) override { return Unsupported(__LINE__); }
  int Op3(void* arg, int n) override { return Unsupported(__LINE__); }

 private:
  int Unsupported(int line) {
    AlgExceptionThrow(ALG_ERR_UNSUPPORTED, static_cast<u16>(line), "FlashAlg64", nullptr);
    return static_cast<int>(ALG_ERR_UNSUPPORTED);
  }
};
