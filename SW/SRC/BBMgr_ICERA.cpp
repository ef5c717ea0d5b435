// BBM ICERA (identifier 152).
#include "BBMgr_ICERA.h"

BB_SCHEME(BBMgr_ICERA, 152, "BBM ICERA", "BBMgr_ICERA");

const ICERA_RULE& BBMgr_ICERA::IceraRule() const {
  static constexpr ICERA_RULE kRule{"BBMgr_ICERA", "BBMgr_ICERA", IceraCodes::ICERA_CODE_16BIT, false};
  return kRule;
}
