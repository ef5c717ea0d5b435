// Boot/code and EFS regions: set-up, checks and the maps of every power-up.
#include "BBEfsRegions.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kKeyDeviceFSStart = "EFS: Device Start block";
constexpr const char* kKeyImageFSStart = "EFS: Image Start block";
constexpr const char* kKeyBootCodeSize = "EFS: Boot/Code Partition Size";

}  // namespace

void BBEfsModel::EfsInitialize(const char* file) {
  BadBlockMgr::Initialize();
  m_flashapi_p->SFValueGet(kKeyDeviceFSStart, &m_dwDeviceFSStartBlock);
  m_flashapi_p->SFValueGet(kKeyImageFSStart, &m_dwImageFSStartBlock);
  m_flashapi_p->SFValueGet(kKeyBootCodeSize, &m_dwBootCodeSize);
  if (m_dwImageFSStartBlock > m_dwDeviceFSStartBlock)
    BBRaise(*this, 553, __LINE__, file, "Device FS start is less than the Image FS start.");
  if (m_dwBootCodeSize > m_dwImageFSStartBlock) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "%s %u exceeds %s %u: the padding would be negative", kKeyBootCodeSize,
                  static_cast<unsigned>(m_dwBootCodeSize), kKeyImageFSStart, static_cast<unsigned>(m_dwImageFSStartBlock));
    BBRaise(*this, 552, __LINE__, file, msg);
  }
  m_dwPaddingBlocks = m_dwDeviceFSStartBlock - m_dwBootCodeSize;
  // The file-system data behind I must find blocks from D on even without a bad block.
  const u32 n = NumBlocksProgGet();
  if (n > m_dwImageFSStartBlock && static_cast<u64>(m_dwDeviceFSStartBlock) + (n - m_dwImageFSStartBlock) > m_dev_blocks) {
    char msg[200];
    std::snprintf(msg, sizeof msg, "The %u file-system blocks from %s %u do not fit behind %s %u on the device's %u blocks",
                  static_cast<unsigned>(n - m_dwImageFSStartBlock), kKeyImageFSStart,
                  static_cast<unsigned>(m_dwImageFSStartBlock), kKeyDeviceFSStart,
                  static_cast<unsigned>(m_dwDeviceFSStartBlock), static_cast<unsigned>(m_dev_blocks));
    BBRaise(*this, 552, __LINE__, file, msg);
  }
  BBPartitionMapsAlloc(*this, m_dwBlockMap, file);
  // Blocks beyond the device are not the host's to select.
  for (u32 b = m_dwBootCodeSize; b < EfsPaddingEnd(); ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
}

u32 BBEfsModel::EfsPaddingEnd() const { return std::min(m_dwImageFSStartBlock, m_dev_blocks); }

u32 BBEfsModel::EfsListedBelow(int s, u64 end) const {
  u32 n = 0;
  for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) n += m_bad_blk_table_p[s][i].blk_num < end ? 1 : 0;
  return n;
}

u32 BBEfsModel::EfsBadUpToDevice(int s) const { return EfsListedBelow(s, static_cast<u64>(m_dwDeviceFSStartBlock) + 1); }

bool BBEfsModel::EfsBadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet: nothing to map
  const u32 n = NumBlocksProgGet();
  const u32 fs_blocks = n > m_dwImageFSStartBlock ? n - m_dwImageFSStartBlock : 0;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    char line[160] = "";
    bool fails = EfsSocketCheck(s, line);
    // The file-system data must land on the device: the blocks from D hold it and the
    // file system's bad blocks.
    if (!fails && fs_blocks > 0 && !SkipRegionCount(s, {m_dwDeviceFSStartBlock, m_dev_blocks, fs_blocks}).fits) {
      std::snprintf(line, sizeof line, kFsShortLine, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
      fails = true;
    }
    if (fails && SocketFailPost(s, "%s", line)) stop = true;
  }
  if (stop) return true;

  EfsMapBegin();
  const u32 boot = std::min(m_dwBootCodeSize, m_dev_blocks);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
    SkipRegionMap(s, {0, m_dev_blocks, boot}, map, boot);
    EfsPaddingMap(s);
    if (fs_blocks > 0)
      SkipRegionMap(s, {m_dwDeviceFSStartBlock, m_dev_blocks, fs_blocks}, map + m_dwImageFSStartBlock, fs_blocks);
  }
  return false;
}
