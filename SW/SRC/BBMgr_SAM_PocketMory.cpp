// Samsung PocketMory Filesystem (identifier 111).
#include "BBMgr_SAM_PocketMory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "BchCode.h"
#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_SAMSUNG_Pocketmory, 111, "Samsung PocketMory Filesystem", "BBMgr_SAM_PocketMory");

namespace {

const char* const kKeyFormats[4] = {"PocketMory %u Start", "PocketMory %u End", "PocketMory %u Length",
                                    "PocketMory %u Option"};

// VFL context fields (byte offsets).
constexpr u32 kCxtBank = 0;
constexpr u32 kCxtEntries = 4;  // 65 u16
constexpr u32 kCxtZero134 = 134;
constexpr u32 kCxtAllOnes = 136;
constexpr u32 kCxtPair = 140;
constexpr u32 kCxtCount = 144;
constexpr u32 kCxtCountHalf = 150;
constexpr u32 kCxtList = 152;    // 800 u16
constexpr u32 kCxtBitmap = 1752;  // 256 bytes
constexpr u32 kCxtFlags = 2008;   // 4 bytes

constexpr u32 kSector = 512;
constexpr u32 kCodeBytes = 7;

BchCode::Gf2Poly PocketMoryGenerator() { return BchCode::Gf2PolyFromBits(0x3CF650C4FC8BFDull); }

const BchCode::Remainder<1>& Division() {
  return BchCode::Division<1, &PocketMoryGenerator>(BchCode::BitOrder::MsbFirst);
}

// The code of a block of spare bytes padded with FF to 512 bytes.
void SpareCode(const u8* spare, u32 from, u32 to, u8* out) {
  u8 block[kSector];
  std::memset(block, 0xFF, sizeof block);
  std::memcpy(block, spare + from, to - from);
  BBMgr_SAMSUNG_Pocketmory::enc_reg(kSector, block, out);
}

}  // namespace

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
  DtorTrace("BBMgr_SAMSUNG_Pocketmory: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_BlockMap_p[s] != nullptr) m_flashapi_p->MemFree(m_BlockMap_p[s]);
    m_BlockMap_p[s] = nullptr;
    for (u8*& c : m_VFLCxt_p[s]) {
      if (c != nullptr) m_flashapi_p->MemFree(c);
      c = nullptr;
    }
  }
  // The generated pages go back with m_pages.
}

void BBMgr_SAMSUNG_Pocketmory::enc_reg(u32 length, const u8* data, u8* out) {
  const BchCode::Remainder<1>::Value r = Division().Compute(data, length);
  std::memset(out, 0, kCodeBytes);
  // Coefficient of x^52 first, in bit 7 of out[0].
  for (u32 i = 0; i < 53; ++i)
    if (BchCode::Remainder<1>::Coefficient(r, 52 - i)) out[i / 8] = static_cast<u8>(out[i / 8] | 0x80u >> (i % 8));
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const u8* main, u8* spare, u32 main_bytes, u32 spare_bytes, u32 kind) {
  const u8 head[4] = {0xFF, 0x00, 0xFF, 0xFF};
  std::memset(spare, 0xFF, spare_bytes);
  std::memcpy(spare, head, sizeof head);
  u32 codes_at = 0;  // where the sectors' codes begin
  u32 covered = 0;   // spare bytes 4 .. covered - 1 take the spare code
  if (main_bytes == 2048 && spare_bytes >= 64) {
    codes_at = 16;
    covered = 48;
  } else if (main_bytes == 4096 && spare_bytes >= 128) {
    codes_at = 24;
    covered = 88;
  } else {
    return;
  }
  spare[8] = kind == 0 ? 0xFF : 0x00;
  for (u32 k = 0; k < main_bytes / kSector; ++k) {
    enc_reg(kSector, main + kSector * k, spare + codes_at + 8 * k);
    spare[codes_at + 8 * k + 7] = 0x00;
  }
  SpareCode(spare, 4, covered, spare + covered);
  spare[covered + 7] = 0x00;
  std::memcpy(spare + covered + 8, spare + covered, 8);
}

bool BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(u32 block, int s) const {
  for (u32 i = 0; i < m_bad_blk_listed[s]; ++i)
    if (m_bad_blk_table_p[s][i].blk_num == block) return true;
  return false;
}

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
  rtos::dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
  BadBlockMgr::Initialize();
  // Generated pages carry codes of 512-byte sectors of a 2,048- or 4,096-byte main area, and
  // the flags page is page 126 of a block.
  const bool pages_fit = (m_mainarea_sz_bytes == 2048 && m_spare_sz_bytes >= 64) ||
                         (m_mainarea_sz_bytes == 4096 && m_spare_sz_bytes >= 128);
  if (!pages_fit || m_pages_per_blk <= kFlagsPage) {
    char msg[140];
    std::snprintf(msg, sizeof msg, "PocketMory pages need 2048 + 64 or 4096 + 128 bytes and 127 pages a block, not %u + %u, %u",
                  static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes),
                  static_cast<unsigned>(m_pages_per_blk));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  u32* fields[4] = {m_dwAreaStart, m_dwAreaEnd, m_dwAreaLength, m_dwAreaOption};
  for (u32 n = 0; n < kAreas; ++n) {
    for (u32 f = 0; f < 4; ++f) {
      char key[40];
      std::snprintf(key, sizeof key, kKeyFormats[f], static_cast<unsigned>(n + 1));
      SFValueGetPrivate(key, &fields[f][n], __LINE__, _BBFileName);
    }
    if (m_dwAreaEnd[n] > m_dev_blocks && m_dwAreaEnd[n] != 0xFFFFFFFFu)
      Raise(553, __LINE__, _BBFileName, "Partition End Address exceeds device size.");
  }
  const u32 o1 = m_dwAreaOption[0];
  m_dwTotBankNum = ((o1 & 0x0F000000u) != 0 ? 2 : 1) * ((o1 & 0xF0000000u) != 0 ? 2 : 1);
  rtos::dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));
  if (!SettingsCheck()) return;
  for (u32 j = 0; j < m_dwTotBankNum; ++j) {
    m_dwBankPhyStart[j] = j * BankBlocks();
    m_dwBankImgStart[j] = j * (m_dwAreaEnd[6] + 1);
  }
  // The context pages must be programmed: the image reaches the last bank's context block.
  ImageReachCheck(m_dwBankImgStart[m_dwTotBankNum - 1] + m_dwAreaStart[4], 1, "VFL context block", __LINE__, _BBFileName);

  // Out of the selection: the blocks between each area's data and the next area, the tail of
  // area 7 and the whole reserved area, whose blocks take the replacements.
  FlashProgAPI& host = *m_flashapi_p;
  const u32* S = m_dwAreaStart;
  const u32* L = m_dwAreaLength;
  for (int i = static_cast<int>(kAreas) - 1; i >= 0; --i) {
    // i = 6: area 7's tail; i = 0: the blocks below area 1; else those between the data of
    // area i and area i + 1 (counted from 1).
    u32 first = 0;
    if (i == 6) {
      m_dwPad[i] = m_dwAreaEnd[6] - S[6] - L[6] + 1;
      first = S[6] + L[6];
    } else if (i == 0) {
      m_dwPad[i] = S[0];
    } else {
      m_dwPad[i] = S[i] - S[i - 1] - L[i - 1];
      first = S[i - 1] + L[i - 1];
    }
    for (u32 j = 0; j < m_dwTotBankNum; ++j) {
      rtos::dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(j), static_cast<int>(first),
                      i, static_cast<int>(m_dwPad[i]));
      for (u32 k = 0; k < m_dwPad[i]; ++k) host.BlockEnableSet(BLOCK_OP_PROGRAM, m_dwBankImgStart[j] + first + k, false);
      host.BlockEnableSet(BLOCK_OP_PROGRAM, m_dwBankImgStart[j] + S[4], true);
    }
    // Every bank's block 0 carries its flags page.
    for (u32 j = 0; j < m_dwTotBankNum; ++j) host.BlockEnableSet(BLOCK_OP_PROGRAM, m_dwBankImgStart[j], true);
  }
  // The reserved area holds the replacements, whatever its length says.
  for (u32 j = 0; j < m_dwTotBankNum; ++j)
    for (u32 b = S[5]; b < S[6]; ++b) host.BlockEnableSet(BLOCK_OP_PROGRAM, m_dwBankImgStart[j] + b, false);
  host.BlockEnableCommit();

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_BlockMap_p[s] == nullptr) {
      m_BlockMap_p[s] = static_cast<u32*>(m_flashapi_p->MemAlloc(m_dev_blocks * sizeof(u32)));
      if (m_BlockMap_p[s] == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
      for (u32 b = 0; b < m_dev_blocks; ++b) m_BlockMap_p[s][b] = BB_NO_BLOCK;
    }
    for (u32 j = 0; j < m_dwTotBankNum; ++j) {
      if (m_VFLCxt_p[s][j] != nullptr) continue;
      m_VFLCxt_p[s][j] = static_cast<u8*>(m_flashapi_p->MemAlloc(kContextBytes));
      if (m_VFLCxt_p[s][j] == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
      std::memset(m_VFLCxt_p[s][j], 0xFF, kContextBytes);
    }
  }
  m_bVLIncompatible = true;
  m_pages.Allocate(*this, 2 * m_dwTotBankNum, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");
}

// Settings the context and the areas cannot carry; refused with 553.
bool BBMgr_SAMSUNG_Pocketmory::SettingsCheck() const {
  const u32* S = m_dwAreaStart;
  const u32* L = m_dwAreaLength;
  char msg[120];
  const auto refuse = [&](const char* format, unsigned a, unsigned b) {
    std::snprintf(msg, sizeof msg, format, a, b);
    Raise(553, __LINE__, _BBFileName, msg);
  };
  // The pads between the areas are counted from these; none may be negative.
  for (u32 n = 0; n + 1 < kAreas; ++n)
    if (static_cast<u64>(S[n]) + L[n] > S[n + 1]) refuse("PocketMory area %u data runs into area %u", n + 1, n + 2);
  if (static_cast<u64>(S[6]) + L[6] > static_cast<u64>(m_dwAreaEnd[6]) + 1)
    refuse("PocketMory area %u data runs past its end %u", 7, m_dwAreaEnd[6]);
  // The context's formats: four pair flags, a list and a reserve of 800 entries, a bitmap
  // of 16,384 blocks, one bank's image inside its share of the device.
  if (S[5] - S[4] > kArea5Max) refuse("PocketMory area 5 holds more than %u blocks%.0u", kArea5Max, 0);
  if (L[4] > 1) refuse("PocketMory area 5 carries %u blocks of data, not the VFL context block alone%.0u", L[4], 0);
  if (S[6] - S[5] > kListEntries) refuse("PocketMory reserved area holds more than %u blocks%.0u", kListEntries, 0);
  if (m_blk_bad_max > kListEntries) refuse("PocketMory bad-block list holds %u entries, not %u", kListEntries, m_blk_bad_max);
  if (BankBlocks() > kBankBlocksMax) refuse("PocketMory bank of %u blocks holds blocks from %u on", BankBlocks(), kBankBlocksMax);
  if (static_cast<u64>(m_dwAreaEnd[6]) + 1 > BankBlocks())
    refuse("PocketMory bank image of %u blocks runs past its share of %u", m_dwAreaEnd[6] + 1, BankBlocks());
  return true;
}

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet() { return m_img_blocks; }

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksReadGet() { return m_img_blocks; }

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    phys[s] = m_BlockMap_p[s] != nullptr && blk < m_dev_blocks ? m_BlockMap_p[s][blk] : BB_NO_BLOCK;
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  ImagePageGet(blk, page, mode, data, info, __LINE__, _BBFileName);
  for (u32 j = 0; j < m_dwTotBankNum; ++j) {
    if (blk == m_dwBankImgStart[j] && page == kFlagsPage) {
      m_pages.DataGet(2 * j, mode, data);
      return;
    }
    if (blk == m_dwBankImgStart[j] + m_dwAreaStart[4] && page == 0) {
      m_pages.DataGet(2 * j + 1, mode, data);
      return;
    }
  }
  // A blank image page is not programmed.
  if (mode != DATA_MODE_COMMON || data[0] == nullptr) return;
  for (u32 i = 0; i < m_page_sz_bytes; ++i)
    if (data[0][i] != 0xFF) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
}

bool BBMgr_SAMSUNG_Pocketmory::Fail(int s, bool& stop, const char* format, ...) {
  if (!SocketActive(s)) return false;
  char line[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // A host that answers the job cannot go on ends the power-up.
  if (SocketFailPost(s, "%s", line)) stop = true;
  return true;
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (u32 j = 0; j < m_dwTotBankNum; ++j) {
      if (CheckInitialBad(m_dwBankPhyStart[j], s))
        Fail(s, stop, "System block is bad, %d bad block in socket %d \n", static_cast<int>(m_dwBankPhyStart[j]),
             static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
    }
  }
  if (stop) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    for (u32 j = 0; j < m_dwTotBankNum; ++j) MakeVFLCxtLs(s, j);
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
    stop = MapBlocks(s);
    for (u32 j = 0; j < m_dwTotBankNum; ++j) PagesBuild(s, j);
  }
  return stop;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs(int s, u32 bank) {
  u8* c = m_VFLCxt_p[s][bank];
  const u32* S = m_dwAreaStart;
  const u32 P = Planes();
  const u32 base = m_dwBankPhyStart[bank];
  std::memset(c, 0xFF, kContextBytes);
  put_le32(c + kCxtBank, bank);
  for (u32 e = 0; e < 65; ++e) put_le16(c + kCxtEntries + 2 * e, static_cast<u16>(e < 10 ? S[6] / P + e : 0xFFFF));
  put_le16(c + kCxtZero134, 0);
  put_le32(c + kCxtAllOnes, 0xFFFFFFFFu);
  put_le32(c + kCxtPair, 3);
  put_le16(c + 146, 0);
  put_le16(c + 148, 0);
  for (u32 e = 0; e < kListEntries; ++e) put_le16(c + kCxtList + 2 * e, 0);
  u32 count = 0;
  u32 listed = 0;
  // The reserved area: 0xFFFF for a bad block, 0 for a good one, at entry b - S_6.
  for (u32 b = S[5]; b < S[6]; ++b) {
    const bool bad = CheckInitialBad(base + b, s);
    if (bad) ++count;
    put_le16(c + kCxtList + 2 * (b - S[5]), bad ? 0xFFFF : 0);
  }
  // The bad blocks of area 4 and of area 7 to the bank's end, appended from entry 0.
  const auto append = [&](u32 from, u32 to) {
    for (u32 b = from; b < to; ++b) {
      if (!CheckInitialBad(base + b, s)) continue;
      ++count;
      if (listed < kListEntries) put_le16(c + kCxtList + 2 * listed++, static_cast<u16>(b));
      c[kCxtBitmap + b / 64] = static_cast<u8>(c[kCxtBitmap + b / 64] & ~(1u << (7 - (b / 8) % 8)));
    }
  };
  append(S[3], S[4]);
  // Area 5 in pairs: a pair's flag is 1 when a block of it that is tested is bad (every
  // block on one plane, the first of each pair on two), so the pair's first block is good
  // wherever the flag is 0.
  for (u32 b = S[4]; b < S[5]; b += P) {
    const bool bad = CheckInitialBad(base + b, s);
    if (bad) ++count;
    u8& flag = c[kCxtFlags + (b - S[4]) / 2];
    flag = (b - S[4]) % 2 == 0 ? (bad ? 1 : 0) : static_cast<u8>(flag | (bad ? 1 : 0));
  }
  append(S[6], BankBlocks());
  m_dwListed[s][bank] = listed;
  put_le16(c + kCxtCount, static_cast<u16>(count));
  put_le16(c + kCxtCountHalf, static_cast<u16>(P == 2 ? count - count / 2 : count));
}

// Bad block b (bank-relative) of area 4 or 7 takes the reserve block of its list entry.
bool BBMgr_SAMSUNG_Pocketmory::Replace(int s, u32 bank, u32 b, bool& stop) {
  const u8* c = m_VFLCxt_p[s][bank];
  const u32 base = m_dwBankPhyStart[bank];
  const u32 reserve = m_dwAreaStart[6] - m_dwAreaStart[5];
  u32 found = BB_NO_BLOCK;
  // The listed blocks are the first entries; those past them hold the reserve's states.
  for (u32 x = 0; x < m_dwListed[s][bank]; ++x) {
    if (get_le16(c + kCxtList + 2 * x) == b) {
      found = x;
      break;
    }
  }
  const u32 repl = found != BB_NO_BLOCK ? base + m_dwAreaStart[5] + found : BB_NO_BLOCK;
  if (found == BB_NO_BLOCK || found >= reserve || CheckInitialBad(repl, s)) {
    Fail(s, stop, "No good replacement for bad block %d on DUT%d \n", static_cast<int>(base + b),
         static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
    return false;
  }
  m_BlockMap_p[s][m_dwBankImgStart[bank] + b] = repl;
  return true;
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks(int s) {
  u32* map = m_BlockMap_p[s];
  const u32* S = m_dwAreaStart;
  const u32* E = m_dwAreaEnd;
  const u32* L = m_dwAreaLength;
  const u32 share = BankBlocks();
  const int host_socket = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
  bool stop = false;
  for (u32 j = 0; j < m_dwTotBankNum; ++j)
    for (u32 k = 0; k < share; ++k)
      if (m_dwBankImgStart[j] + k < m_dev_blocks) map[m_dwBankImgStart[j] + k] = m_dwBankPhyStart[j] + k;

  // The searches stay inside their area and the bank.
  const auto last_of = [&](u32 n) {
    u32 last = n + 1 < kAreas ? S[n + 1] - 1 : share - 1;
    return E[n] < last ? E[n] : last;
  };
  bool toc_short = false;
  bool reserve_short = false;
  for (u32 j = 0; j < m_dwTotBankNum; ++j) {
    const u32 base = m_dwBankPhyStart[j];
    const BB_REGION_WALK toc = SkipRegionCount(s, {base + S[1], base + last_of(1) + 1, L[1]});
    toc_short = toc_short || !toc.fits;
    const auto bad_in = [&](u32 lo, u32 hi) {  // inclusive, bank-relative, cut to the bank
      if (hi >= share) hi = share - 1;
      return lo > hi ? 0u : BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], base + lo, base + hi + 1);
    };
    reserve_short = reserve_short || bad_in(S[3], E[3]) + bad_in(S[6], E[6]) > E[5] - S[5];
  }
  if (toc_short) Fail(s, stop, "Not enough blocks in TOC on DUT%d \n", host_socket);
  if (reserve_short) Fail(s, stop, "Not enough blocks in VFS reserved area on DUT%d \n", host_socket);

  for (u32 j = 0; j < m_dwTotBankNum; ++j) {
    const u32 base = m_dwBankPhyStart[j];
    const u32 img = m_dwBankImgStart[j];
    // TOC: its image blocks on the area's good blocks.
    if (L[1] != 0) SkipRegionMap(s, {base + S[1], base + last_of(1) + 1, L[1]}, map + img + S[1], L[1]);
    // Area 3: its image blocks, two by two, on the pairs of which both blocks are good.
    u32 placed = 0;
    for (u32 b = S[2]; placed < L[2] && b + 1 <= last_of(2); b += 2) {
      if (CheckInitialBad(base + b, s) || CheckInitialBad(base + b + 1, s)) continue;
      map[img + S[2] + placed++] = base + b;
      if (placed < L[2]) map[img + S[2] + placed++] = base + b + 1;
    }
    if (placed < L[2]) Fail(s, stop, "Not enough blocks in area 3 on DUT%d \n", host_socket);
    // Areas 4 and 7: a bad block takes its replacement from the reserved area.
    for (u32 n : {3u, 6u})
      for (u32 b = S[n]; b < S[n] + L[n]; ++b)
        if (CheckInitialBad(base + b, s)) Replace(s, j, b, stop);
    // Area 5: the context block on the first good pair.
    u8* c = m_VFLCxt_p[s][j];
    u32 x = 0;
    while (x < 4 && c[kCxtFlags + x] != 0) ++x;
    if (x < 4 && S[4] + 2 * x < S[5]) {
      put_le32(c + kCxtPair, (x + 3) % 4);
      map[img + S[4]] = base + S[4] + 2 * x;
    } else {
      Fail(s, stop, "No good block for the VFL context on DUT%d \n", host_socket);
    }
  }
  // Whatever else stays where it is must be good.
  for (u32 k = 0; k < m_img_blocks && k < m_dev_blocks; ++k) {
    if (!m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, k) || !CheckInitialBad(map[k], s)) continue;
    Fail(s, stop, "Bad block %d under image block %d on DUT%d \n", static_cast<int>(map[k]), static_cast<int>(k),
         host_socket);
    break;
  }
  return stop;
}

void BBMgr_SAMSUNG_Pocketmory::PagesBuild(int s, u32 bank) {
  const u8* c = m_VFLCxt_p[s][bank];
  const u32 main = m_mainarea_sz_bytes;
  // The flags page: the four flags, then the spare bytes of kind 0.
  u8* flags = m_pages.Page(2 * bank, s);
  m_pages.Fill(2 * bank, s, 0xFF);
  std::memcpy(flags, c + kCxtFlags, 4);
  MakeSpareData(flags, flags + main, main, m_spare_sz_bytes, 0);
  m_pages.Finish(2 * bank, s, nullptr, 0);
  // The context page: the context from byte 0 over a zeroed main area, spare kind 1.
  u8* cxt = m_pages.Page(2 * bank + 1, s);
  m_pages.Fill(2 * bank + 1, s, 0xFF);
  std::memset(cxt, 0, main);
  std::memcpy(cxt, c, kContextBytes);
  MakeSpareData(cxt, cxt + main, main, m_spare_sz_bytes, 1);
  m_pages.Finish(2 * bank + 1, s, nullptr, 0);
}
