// Skip HCC EFFS (identifier 166).
#include "BBMgr_Skip_HCC_EFFS.h"

#include <cstdio>

#include "byteorder.h"

BB_SCHEME_REGISTER(BBMgr_Skip_HCC_EFFS, 166, "Skip HCC EFFS", "BBMgr_Skip_HCC_EFFS");

namespace {

constexpr u8 kSignature[4] = {0x42, 0x23, 0x1A, 0xBB};
constexpr u8 kSpareSignature[4] = {0x53, 0x74, 0x98, 0x78};
constexpr u32 kCheckAt = 4;
constexpr u32 kCountAt = 8;
constexpr u32 kEccAt = BBMgr_Skip_HCC_EFFS::kMainBytes + 4;
constexpr u32 kSpareSignatureAt = BBMgr_Skip_HCC_EFFS::kMainBytes + 8;

void CheckWordCode(const u8* data, u32 length, u8* out) { put_le32(out, BBMgr_Skip_HCC_EFFS::CheckWord(data, length)); }
void XorIndexCode(const u8* data, u32 length, u8* out) { BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(out, data, length); }

// The check word first: the ECC covers it.
constexpr BB_PAGE_CODE kCodes[] = {
    {kCountAt, BBMgr_Skip_HCC_EFFS::kMainBytes - kCountAt, kCheckAt, 4, &CheckWordCode},
    {0, BBMgr_Skip_HCC_EFFS::kMainBytes, kEccAt, 4, &XorIndexCode},
};

}  // namespace

BBMgr_Skip_HCC_EFFS::BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_dwPageBytes((m_page_size + m_spare_sz_words) * m_dev_word_size) {}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS() {
  DtorTrace("BBMgr_Skip_HCC_EFFS: dtor\n");
  // The pages go back with m_info_pages.
  for (u8*& p : m_InfoPage_p) p = nullptr;
}

u32 BBMgr_Skip_HCC_EFFS::CheckWord(const u8* data, u32 length) {
  u32 reg = 1;
  for (u32 i = 0; i < length; ++i) {
    for (u32 bit = 0; bit < 8; ++bit) {
      const u32 in = (data[i] >> bit) & 1u;
      reg = ((reg ^ in) & 1u) != 0 ? (reg >> 1) ^ 0x84088000u : reg >> 1;
    }
  }
  return reg;
}

void BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(u8* out, const u8* data, u32 length) {
  u32 ecc = 0;
  for (u32 i = 0; i < length; ++i) {
    for (u32 bit = 0; bit < 8; ++bit) {
      if (((data[i] >> bit) & 1u) == 0) continue;
      const u32 n = 8 * i + bit;
      ecc ^= (n << 16) | ((0xFFFFu - n) & 0xFFFFu);
    }
  }
  put_le32(out, ecc);
}

void BBMgr_Skip_HCC_EFFS::Initialize() {
  BadBlockMgr::Initialize();
  // The page's fields sit at fixed bytes of a 2,048-byte main area and its first 12 spare
  // bytes, and its list has room for 1,019 blocks; nothing else can hold the page.
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareUsed) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Bad block information page needs 2048 main and 12 spare bytes, not %u and %u",
                  static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  if (m_blk_bad_max > kMaxListed) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "A list of %u bad blocks does not fit the information page (1019 at most)",
                  static_cast<unsigned>(m_blk_bad_max));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  // The pages are the scheme's own, per socket.
  m_bVLIncompatible = true;
  m_info_pages.Allocate(*this, 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_InfoPage_p[s] = m_info_pages.Page(0, s);
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk == 0 && page == m_pages_per_blk - 1) {
    m_info_pages.DataGet(0, mode, data);
    return;
  }
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  // A socket the framework failed gets its page too; it is never programmed.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) InfoPageBuild(s);
  return stop;
}

void BBMgr_Skip_HCC_EFFS::InfoPageBuild(int s) {
  u8* page = m_InfoPage_p[s];
  if (page == nullptr) return;
  m_info_pages.Fill(0, s, 0xFF);
  for (u32 i = 0; i < 4; ++i) {
    page[i] = kSignature[i];
    page[kSpareSignatureAt + i] = kSpareSignature[i];
  }
  // The list was cut to m_blk_bad_max entries, which Initialize held to the page's room.
  const u32 n = m_bad_blk_listed[s] < kMaxListed ? m_bad_blk_listed[s] : kMaxListed;
  put_le16(page + kCountAt, static_cast<u16>(n));
  for (u32 k = 0; k < n; ++k) put_le16(page + kListAt + 2 * k, static_cast<u16>(m_bad_blk_table_p[s][k].blk_num));
  m_info_pages.Finish(0, s, kCodes, 2);
}
