// BBM ICERA 4bit ECC (identifier 240).
#include "BBMgr_ICERA_4bitECC.h"

BB_SCHEME(BBMgr_ICERA_4bitECC, 240, "BBM ICERA 4bit ECC", "BBMgr_ICERA_4bitECC");

const ICERA_RULE& BBMgr_ICERA_4bitECC::IceraRule() const {
  static constexpr ICERA_RULE kRule{"BBMgr_ICERA_4bitECC", "BBMgr_ICERA_4bitECC", IceraCodes::ICERA_CODE_4BIT, true};
  return kRule;
}
