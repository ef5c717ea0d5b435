# Scheme source files in the order of the registry table: registration at start-up, and
# so the registry listing, follow this order.
set(ALG_SCHEME_SOURCES
  SW/SRC/BBMgr_None.cpp                     # 0
  SW/SRC/BBMgr_Skip.cpp                     # 1
  SW/SRC/BBMgr_Skip_BBMark.cpp              # 60
  SW/SRC/BBMgr_Qualcomm.cpp                 # 6
  SW/SRC/BBMgr_Skip_Atmel_Largepage.cpp     # 181
  SW/SRC/BBMgr_Skip_Monahans_ECC.cpp        # 192
  SW/SRC/BBMgr_Skip_BCH24EC.cpp             # 251
)
