// The GBBM control-block formats.
#include "GbbmPages.h"

#include <cstring>

#include "BadBlockMgr_Ecc.h"
#include "LineColumnEcc.h"
#include "byteorder.h"

namespace Gbbm {

// Lays out the GBBM structures field by field in caller-supplied page buffers and computes the
// codes that protect them. The builders write only the bytes a structure defines, so the buffer's
// 0xFF preset shows through elsewhere. A page's main bytes must be finished before its spare
// bytes, because layout A stores a code over them. Functions with a swapped argument work on
// buffers whose byte pairs are already exchanged and find structure offset j at j ^ 1.
void PcbPageBuild(u8* page, const char* signature, u32 link) {
  std::memcpy(page, signature, 8);
  put_le16(page + 8, 1);
  put_le16(page + kPcbLinkAt, static_cast<u16>(link));
  std::memset(page + 12, 0x00, 8);
}

u32 MapSectorsBuild(u8* page, u32 sectors, const BadBlockMgr::BadBlkTable* list, u32 listed, u32 scan, u32 lo, u32 hi,
                    u32 reserve_start) {
  for (u32 k = 0; k < sectors; ++k) std::memcpy(page + k * kSectorBytes, kMapHeader, sizeof kMapHeader);
  const u32 last = scan != 0 && scan < listed ? scan : listed;
  u32 entries = 0;
  // Entries are counted even when they no longer fit, so the result can exceed what was written.
  // The matching entry with index 129 goes to sector 1 at 4 + 4 * 2 = 12, which is page byte 524.
  for (u32 i = 0; i < last; ++i) {
    const u32 b = list[i].blk_num;
    if (b < lo || b >= hi) continue;
    const u32 sector = entries / kMapEntriesPerSector;
    if (sector < sectors) {
      u8* e = page + sector * kSectorBytes + 4 + 4 * (entries % kMapEntriesPerSector);
      put_le16(e, static_cast<u16>(b));
      put_le16(e + 2, static_cast<u16>(list[i].repl_blk_num - reserve_start));
    }
    ++entries;
  }
  return entries;
}

void XsrTableBuild(u8* page, const u32 (*entries)[4], u32 count) {
  std::memcpy(page, "XSRPARTI", 8);
  put_le32(page + 8, kXsrVersion);
  put_le32(page + 12, count);
  // Record 30 ends at 16 + 16 * 31 = 512, so the cap keeps the records within one sector.
  for (u32 i = 0; i < count && i < kXsrEntriesMax; ++i) {
    for (u32 f = 0; f < 4; ++f) put_le32(page + 16 + 16 * i + 4 * f, entries[i][f]);
  }
}

void EpiaTextSet(u8* field, const char* text) {
  if (text == nullptr) return;
  const std::size_t n = strnlen(text, kEpiaTextBytes);
  std::memcpy(field, text, n);
  // A text of 252 bytes or more fills the field and gets no terminator.
  if (n < kEpiaTextBytes) field[n] = '\0';
}

void EpiaPageBuild(u8* page, u32 id, u32 size, const u8* text1, const u8* text2) {
  put_le32(page, id);
  put_le32(page + 4, size);
  std::memcpy(page + 8, text1, kEpiaTextBytes);
  std::memcpy(page + 8 + kEpiaTextBytes, text2, kEpiaTextBytes);
}

u32 SpareExtent(GBBM_SPARE_E layout) {
  switch (layout) {
    case GBBM_SPARE_A: return 11;
    case GBBM_SPARE_B: return 0;
    case GBBM_SPARE_C: return 8;
    case GBBM_SPARE_D: return 22;
  }
  return 0;
}

void SpareABuild(u8* page, u32 main_bytes, u32 kind, u32 page_number) {
  if (kind == GBBM_XSR_TABLE) return;
  u8* spare = page + main_bytes;
  u8 ecc[3];
  // Reads main bytes 0-511, so they must be final and still in structure order.
  BadBlockMgrEcc::EccGen3(page, false, ecc);
  static const u8 kFe[3] = {0xFE, 0xFF, 0xFF};
  if (kind == GBBM_UNLOCKED_PCB || kind == GBBM_LOCKED_PCB || kind == GBBM_UNLOCKED_MAP) {
    spare[0] = static_cast<u8>(page_number);
    spare[1] = static_cast<u8>(page_number >> 8);
    spare[2] = static_cast<u8>(page_number >> 16);
    std::memcpy(spare + 3, kFe, 3);
    std::memcpy(spare + 6, ecc, 3);
    spare[9] = 0x00;
    spare[10] = 0x00;
  } else {
    std::memcpy(spare, kFe, 3);
    std::memcpy(spare + 3, ecc, 3);
    spare[6] = 0x00;
    spare[7] = 0x00;
  }
}

void SpareFixedBuild(u8* page, u32 main_bytes, GBBM_SPARE_E layout) {
  u8* spare = page + main_bytes;
  if (layout == GBBM_SPARE_C) {
    spare[5] = 0xFE;
  } else if (layout == GBBM_SPARE_D) {
    spare[5] = 0xFE;
    spare[21] = 0xFE;
  }
}

u32 SectorCodeBytes(GBBM_CODE_E code) { return code == GBBM_CODE_PIA4 ? 4 : 3; }

void SectorCode(const u8* data, GBBM_CODE_E code, bool wide, u8* out) {
  if (code == GBBM_CODE_ADI3) {
    const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, kSectorBytes);
    const u32 lp = p.LineParities();  // LP0 to LP17
    const u32 k = wide ? 6 : 4;
    // With k = 4, LP4-LP17 land in bits 0-13, CP0-CP5 in 14-19 and LP0-LP3 in 20-23; with k = 6
    // the groups start at bits 0, 12 and 18.
    const u32 v = lp >> k | p.ColumnParities() << (18 - k) | (lp & ((1u << k) - 1)) << (24 - k);
    for (u32 j = 0; j < 3; ++j) out[j] = static_cast<u8>(~v >> (8 * j));
    return;
  }
  BadBlockMgrEcc::EccGen3(data, true, out);
  if (code == GBBM_CODE_PIA4) out[3] = LineColumnEcc::Compute(data, kSectorBytes).bit_parity != 0 ? 0xA0 : 0xF0;
}

void SectorCodePlace(const u8* sector, u8* chunk, bool swapped, GBBM_CODE_E code, bool wide) {
  u8 out[4];
  if (swapped) {
    u8 plain[kSectorBytes];
    // Undoes the pair exchange in a copy, leaving the sector itself untouched.
    for (u32 j = 0; j < kSectorBytes; ++j) plain[j] = sector[j ^ 1];
    SectorCode(plain, code, wide, out);
  } else {
    SectorCode(sector, code, wide, out);
  }
  // When swapped, code bytes 0, 1, 2, 3 go to chunk bytes 9, 8, 11, 10.
  for (u32 j = 0; j < SectorCodeBytes(code); ++j) chunk[swapped ? (8 + j) ^ 1 : 8 + j] = out[j];
}

void PutLe16AfterOrder(u8* buf, u32 at, u16 value, bool swapped) {
  // An even offset keeps both bytes within one exchanged pair.
  buf[swapped ? at + 1 : at] = static_cast<u8>(value);
  buf[swapped ? at : at + 1] = static_cast<u8>(value >> 8);
}

}  // namespace Gbbm
