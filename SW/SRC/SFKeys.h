// Special-feature keys that more than one part of the algorithm reads. The host looks a
// key up by its exact text, odd spellings included, so each text is written here once
// and every reader names the constant.
//
// Numbered keys are printf formats: the partition number goes in as one unsigned value,
// written in decimal without leading zeros ("QMP Partition 10 End").
#pragma once

// ---- Scheme selection and framework set-up ----
inline constexpr const char* kSFKeyBBType = "Bad block handling type";
inline constexpr const char* kSFKeySpareArea = "Spare area";
inline constexpr const char* kSFKeyNeededGoodStart = "Required good block area: Start block";
inline constexpr const char* kSFKeyNeededGoodSize = "Required good block area: Number of blocks";

// ---- Reserve and user areas of the replacement schemes ----
inline constexpr const char* kSFKeyRBAStart = "RBA area: Start block";
inline constexpr const char* kSFKeyRBASize = "RBA area: Number of blocks";
inline constexpr const char* kSFKeyUBAStart = "UBA area: Start block";
// The GBBM schemes' locked and unlocked areas and their image keys.
inline constexpr const char* kSFKeyUnlockedStart = "Unlocked area: Start block";
inline constexpr const char* kSFKeyOSStart = "OS: Start block";
inline constexpr const char* kSFKeyOSBlocks = "OS: Number of blocks";
inline constexpr const char* kSFKeyNumOfPartEntry = "NumOfPartEntry";
inline constexpr const char* kSFKeyEPIAID = "EPIAID";
inline constexpr const char* kSFKeyEPIASize = "EPIASize";
inline constexpr const char* kSFKeyEPIAInf1 = "EPIAInf1";
inline constexpr const char* kSFKeyEPIAInf2 = "EPIAInf2";

// ---- Bad-block mark keys ----
inline constexpr const char* kBBMarkKeyValid = "Special BB Mark Valid";
inline constexpr const char* kBBMarkKeyOffset = "Bad Block Marker Offset";
inline constexpr const char* kBBMarkKeyMasks = "Bad Block Mark Masks";

// ---- Engine settings that schemes read or answer too ----
inline constexpr const char* kSFKeyBBMaxAllowed = "BB: max allowed";
inline constexpr const char* kSFKeyBBMarkPosition = "BB: mark position";
inline constexpr const char* kSFKeyFillBadBlockZero = "Fill bad block with zero";
inline constexpr const char* kSFKeyFill00InitialBB = "Fill00 to Initial BB";
inline constexpr const char* kSFKeyHardwareECC = "Hardware ECC";
inline constexpr const char* kSFKeyDebugInEvtLog = "Debug Messages in Eventlog";
inline constexpr const char* kSFKeyOmapEccBlocks = "OMAP ECC Block Cnt";

// ---- Numbered partition keys ----
// QMP partitions 1 to 16, in device blocks; End is inclusive.
inline constexpr const char* kSFKeyQMPStartFmt = "QMP Partition %u Start";
inline constexpr const char* kSFKeyQMPEndFmt = "QMP Partition %u End";
inline constexpr const char* kSFKeyQMPLengthFmt = "QMP Partition %u Length";
// SMP partitions 1 to "SMP Partition Number"; the values count pages in the partition schemes.
inline constexpr const char* kSFKeySMPNumber = "SMP Partition Number";
inline constexpr const char* kSFKeySMPStartFmt = "SMP Partition %u Start";
inline constexpr const char* kSFKeySMPEndFmt = "SMP Partition %u End";
inline constexpr const char* kSFKeySMPLengthFmt = "SMP Partition %u Length";
// XSR partition-table entries 1 to 31 of the GBBM v2.2 schemes.
inline constexpr const char* kSFKeyPartIDFmt = "Partition %u ID";
inline constexpr const char* kSFKeyPartAttributeFmt = "Partition %u Attribute";
inline constexpr const char* kSFKeyPartStartFmt = "Partition %u Start";
inline constexpr const char* kSFKeyPartLengthFmt = "Partition %u Length";
// Non-zero: those partitions' Start and Length count bytes, not blocks.
inline constexpr const char* kSFKeyPartTableFormat = "Partition Table Format start size";
// MBBS partitions, numbered from 0.
inline constexpr const char* kSFKeyMBBSStartFmt = "ALG_MBBS: Partition %u Start";
inline constexpr const char* kSFKeyMBBSLengthFmt = "ALG_MBBS: Partition %u Length";
inline constexpr const char* kSFKeyMBBSSizeFmt = "ALG_MBBS: Partition %u Size";
inline constexpr const char* kSFKeyMBBSSchemeFmt = "ALG_MBBS: BBS %u partition";
