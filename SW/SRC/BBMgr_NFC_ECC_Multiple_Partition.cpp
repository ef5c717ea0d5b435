// NFC multiple partition scheme (identifier 129).
#include "BBMgr_NFC_ECC_Multiple_Partition.h"

#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_NFC_ECC_Multiple_Parition, 129, "NFC MPF", "BBMgr_NFC_ECC_Multiple_Partition");

// Prints nothing of its own.
BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition() {
  rtos::heap_free(m_NFCBBmark_p);
  m_NFCBBmark_p = nullptr;
}

// The width is judged before the table is taken, so that a refused object holds nothing.
u16* BBMgr_NFC_ECC_Multiple_Parition::NFCBBmarkBuild() {
  if (m_dev_word_size != 1 && m_dev_word_size != 2)
    BBRaise(*this, 553, __LINE__, _BBFileName, "device data width specified niether 16 nor 8!?");
  u16* table = static_cast<u16*>(rtos::heap_alloc(kNFCBBmarkEntries * sizeof(u16)));
  if (table == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");
  BBNfcMarkTableFill(*this, table, _BBFileName);
  return table;
}

// The table is handed out on every geometry. A spare area shorter than its positions (spare
// byte 53 on an 8-bit device of 16 spare bytes) cannot carry the mark it names, and blocks
// would be judged by fewer positions than the table gives: set-up refuses that geometry.
void BBMgr_NFC_ECC_Multiple_Parition::Initialize() {
  BBMgr_GenericMPF::Initialize();
  BBMarkTableSpareCheck(*this, m_NFCBBmark_p, kNFCBBmarkEntries, _BBFileName);
}

bool BBMgr_NFC_ECC_Multiple_Parition::FillBadBlocksWithZeros() { return true; }

bool BBMgr_NFC_ECC_Multiple_Parition::HasSpecialBBmark() { return true; }

u16* BBMgr_NFC_ECC_Multiple_Parition::GetSpecialBBmark() { return m_NFCBBmark_p; }
