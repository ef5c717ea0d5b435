// Boot/code and EFS regions: a device that holds a boot/code region at its start and a file
// system (EFS) from a fixed device block D on. In image blocks the regions are boot/code
// [0, B), padding [B, I) and file system [I, n), n = NumBlocksProgGet() (the skip scheme's
// count). Each region is skip-mapped on its own: the boot/code data onto the good blocks
// from block 0, the file-system data onto the good blocks from D; the blocks between the
// boot/code data and D (P = D - B) absorb the boot/code region's bad blocks. The padding
// carries no data and leaves the program selection at set-up.
//
//   BBEfsModel   the members (m_dwImageFSStartBlock ... m_dwBlockMap), the set-up, the map
//                of every power-up; a scheme gives its socket check (EfsSocketCheck) and,
//                where the padding continues the boot/code region, its padding map
//
// Set-up refuses with 552 keys with B > I (P would be negative) and a file-system region
// that does not fit the device behind D. At every power-up a socket whose file-system data
// its bad blocks would push past the device's last block fails with the line kFsShortLine,
// after the scheme's own check.
#pragma once

#include "BBMgr_Qualcomm.h"
#include "BBPartitions.h"

class BBEfsModel : public BBPartitionMaps<BBMgr_Qualcomm> {
 public:
  using BBPartitionMaps<BBMgr_Qualcomm>::BBPartitionMaps;
  using BBPartitionMaps<BBMgr_Qualcomm>::BlockNumTranslate;

  static constexpr const char* kFsShortLine = "There are too many bad blocks after the FS start on the device on DUT%d \n";

  u32 m_dwImageFSStartBlock = 1023;   // I: image block where the file-system data begins
  u32 m_dwDeviceFSStartBlock = 1023;  // D: device block of the first file-system block
  u32 m_dwPaddingBlocks = 0;          // P = D - B: bad blocks allowed below D
  u32 m_dwBootCodeSize = 900;         // B: image blocks of the boot/code region

 protected:
  // The framework's set-up, the keys, the maps, the padding out of the program selection
  // (no commit follows). file names the errors.
  void EfsInitialize(const char* file);
  // The framework's failing rules; then each socket's check (its line first, then the
  // failure report; the other sockets go on); true, and no map, when the host answered that
  // the job ends to any report; else the maps.
  bool EfsBadBlocksReadNotify();
  // Whether socket s fails the scheme's test; line receives its event-log line.
  virtual bool EfsSocketCheck(int s, char (&line)[160]) = 0;
  // The padding's image blocks of socket s: none (BB_NO_BLOCK) unless a scheme maps them.
  virtual void EfsPaddingMap(int s) {}
  // Before the maps of a power-up are built.
  virtual void EfsMapBegin() {}

  // The socket's listed bad blocks at or below D.
  u32 EfsBadUpToDevice(int s) const;
  // Image blocks the padding covers inside the device: [B, min(I, m_dev_blocks)).
  u32 EfsPaddingEnd() const;

 private:
  u32 EfsListedBelow(int s, u64 end) const;
};
