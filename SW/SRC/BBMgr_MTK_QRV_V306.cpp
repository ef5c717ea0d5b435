// MTK QRV/KB7/JN4 Style V306 (identifier 185); its destructor prints no line of its own.
#include "BBMgr_MTK_QRV_V306.h"

BB_SCHEME_REGISTER(BBMgr_MTK_QRV_V306, 185, "MTK QRV/KB7/JN4 Style V306", "BBMgr_MTK_QRV_V306");

BBMgr_MTK_QRV_V306::~BBMgr_MTK_QRV_V306() = default;
