// Operations of the engine that this build does not support yet: the streaming mode and
// the one-time-programmable areas. Each raises 33 (not supported) naming stdnand.
// TODO(streaming issue): PV_VL, VL_Seek and the pseudo requests.
// TODO(one-time-programmable areas issue): BlankCheckOTP, ProgramOTP, VerifyOTP, ReadOTP.
#include "stdnand.h"

int StdNand::BlankCheckOTP() {
  EngineError(ALG_ERR_UNSUPPORTED, __LINE__, nullptr);
  return static_cast<int>(ALG_ERR_UNSUPPORTED);
}

int StdNand::ProgramOTP(ImagePageInfo& info) {
  EngineError(ALG_ERR_UNSUPPORTED, __LINE__, nullptr);
  return static_cast<int>(ALG_ERR_UNSUPPORTED);
}

int StdNand::VerifyOTP(ImagePageInfo& info) {
  EngineError(ALG_ERR_UNSUPPORTED, __LINE__, nullptr);
  return static_cast<int>(ALG_ERR_UNSUPPORTED);
}

int StdNand::ReadOTP(ImagePageInfo& info) {
  EngineError(ALG_ERR_UNSUPPORTED, __LINE__, nullptr);
  return static_cast<int>(ALG_ERR_UNSUPPORTED);
}

int StdNand::PV_VL(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op) {
  EngineError(ALG_ERR_UNSUPPORTED, __LINE__, nullptr);
  return static_cast<int>(ALG_ERR_UNSUPPORTED);
}

bool StdNand::VL_Seek(u64 pos, int& nFillLevel_MassStorage, int& nRequiredFillLevel_MS, int& reserved,
                      u32& ringPos) {
  EngineError(ALG_ERR_UNSUPPORTED, __LINE__, nullptr);
  return false;
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& impi, int blk, int page) {
  EngineError(ALG_ERR_UNSUPPORTED, __LINE__, nullptr);
  return 0;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& impi) { EngineError(ALG_ERR_UNSUPPORTED, __LINE__, nullptr); }
