// FPGA pins, CPU-driven bus cycles and data transfers: the strobe, latch and chip-enable
// set-up, single command/address/data cycles, the DUT-specific address cycle, and gang
// writes and compares of whole buffers with per-socket bit-error counting.
#include <bit>

#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "byteorder.h"

namespace {

// Pin numbers of the programmer that the pin set-up tells apart.
constexpr u32 kPin05 = 0x05, kPin06 = 0x06, kPin08 = 0x08, kPin09 = 0x09, kPin0A = 0x0A;
// The only latch and strobe pins that the fixed-pin mode accepts.
constexpr u32 kPinA4 = 0xA4, kPinA5 = 0xA5, kPinA6 = 0xA6, kPinA7 = 0xA7;
constexpr u32 kPinB1 = 0xB1, kPinB2 = 0xB2, kPinBA = 0xBA, kPinBB = 0xBB, kPinBC = 0xBC;
constexpr u32 kPinBD = 0xBD, kPinBE = 0xBE;

// REG_NAND_CTRL and REG_PIN_DRIVE: the data-drive bit of the fixed-pin mode.
constexpr u32 kDataDrive = 0x40;
// REG_MODE: external pins enabled.
constexpr u16 kModeExtPins = 0x4000;

}  // namespace

// Pin 0xB2 gives 1 << 18 = 0x00040000. A result of 0 means that the pin has no bit here, and
// InitPins treats that as an unsupported pin.
u32 GetAdxRegValue(PIN_NAME_E pin) {
  const u32 p = static_cast<u32>(pin);
  return p >= 0xA0 && p <= 0xBF ? 1u << (p - 0xA0) : 0u;
}

// Chooses the pin routing and works out the latch bits that SetCLE, SetALE and the state machine
// use. Call it after Initialize, which supplies the host, the registers and the mode; it can be
// called again, as the options are rebuilt from 0.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
  m_pinCE = ce;
  m_pinWE = we;
  m_pinOE = oe;
  m_pinALE = ale;
  m_pinCLE = cle;
  m_pin_options = 0;
  m_std_strobe_flags = 0;
  // The branches below only add bits, so routing left from an earlier pin set has to go first.
  m_PIN_OPTION_REG.write(0);

  m_flashapi_p->NandPinsSet(16, we, oe, ale, cle);

  if (m_bDUTSpecificCE) {
    // Fixed-pin mode: the FPGA drives the latches, strobes and four chip enables itself.
    LM_Phapi::SetNandLegacyMode(true);
    // Turns bits 0 to 5 on and bits 6 and 7 off, leaving the rest: 0x1C0 becomes 0x13F. Bit 6 is
    // the data drive, which SetDataPins raises just for the length of a cycle.
    m_PIN_DRIVE_REG.write((m_PIN_DRIVE_REG.read() | 0x0F | 0x30) & ~0xC0u);
    m_PIN_CTRL_REG.clear_bits(0x03);
    m_CLE_bit = 0x10;
    m_ALE_bit = 0x20;
    m_NAND_OPTION_REG.set_bits(0x100);
    m_pin_options = 0xF0;
    m_std_strobe_flags = 0;
    // The FPGA's wiring is fixed in this mode, so any other assignment is an error. The
    // chip-enable pin is not compared.
    if (we != kPinA6 || oe != kPinA7 || ale != kPinA5 || cle != kPinA4) Raise(32, __LINE__, nullptr);
  } else {
    if (oe == kPin05 || oe == kPin09) {
      m_std_strobe_flags |= 0x1;
    } else if (oe == kPinBB) {
      // Replaces the low 12 bits: 0x3123 becomes 0x3800. This also wipes the WE selection, so OE
      // has to be set up before WE.
      m_STROBE_SELECT_REG.write(static_cast<u16>((m_STROBE_SELECT_REG.read() & 0xF000) | 0x800));
      m_pin_options |= 0x08000000;
      m_PIN_OPTION_REG.set_bits(0x00400000);
    } else {
      ExceptionThrow(33, __LINE__, "NANDAPI", "unsupported setting for OE pin");
    }

    if (we == kPin06 || we == kPin0A) {
      m_std_strobe_flags |= 0x2;
    } else if (we == kPinBA) {
      // Clears only the low 10 bits and so keeps the OE selection made above: 0x3800 becomes
      // 0x3900.
      m_STROBE_SELECT_REG.write(static_cast<u16>((m_STROBE_SELECT_REG.read() & 0xFC00) | 0x100));
      m_pin_options |= 0x04000000;
    } else {
      ExceptionThrow(33, __LINE__, "NANDAPI", "unsupported setting for WE pin");
    }

    if (!m_bSpeedUp) {
      // Without acceleration any pin from 0xA0 to 0xBF will do as a latch.
      m_ALE_bit = GetAdxRegValue(ale);
      if (m_ALE_bit == 0) ExceptionThrow(33, __LINE__, "NANDAPI", "unsupported setting for ALE pin");
      m_CLE_bit = GetAdxRegValue(cle);
      if (m_CLE_bit == 0) ExceptionThrow(33, __LINE__, "NANDAPI", "unsupported setting for CLE pin");
    } else {
      // Only these pins can be the address latch here. The bits equal those of GetAdxRegValue, but
      // two of the pins also need a routing bit in the option register.
      if (ale == kPinB2) {
        m_ALE_bit = 0x00040000;
      } else if (ale == kPinBC) {
        m_ALE_bit = 0x10000000;
        m_PIN_OPTION_REG.set_bits(0x02000000);
      } else if (ale == kPinBE) {
        m_ALE_bit = 0x40000000;
        m_PIN_OPTION_REG.set_bits(0x20000000);
      } else {
        ExceptionThrow(33, __LINE__, "NANDAPI", "unsupported setting for ALE pin");
      }
      // The state machine drives the latches itself, so their bits go into its routing options as
      // well.
      m_pin_options |= m_ALE_bit;
      if (cle == kPinB1) {
        m_CLE_bit = 0x00020000;
      } else if (cle == kPinBD) {
        m_CLE_bit = 0x20000000;
        m_PIN_OPTION_REG.set_bits(0x0C000000);
      } else {
        ExceptionThrow(33, __LINE__, "NANDAPI", "unsupported setting for CLE pin");
      }
      m_pin_options |= m_CLE_bit;
    }

    m_flashapi_p->PinModeSet(ale, 1, false);
    m_flashapi_p->PinModeSet(cle, 1, false);
    m_flashapi_p->PinModeSet(ce, 1, true);
    m_flashapi_p->PinModeSet(we, 4, true);
    m_flashapi_p->PinModeSet(oe, 4, true);
  }

  // Leaves both latches low, so the next cycle is neither a command nor an address.
  m_NAND_CTRL_REG.clear_bits(m_CLE_bit);
  m_NAND_CTRL_REG.clear_bits(m_ALE_bit);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
  if (m_bDUTSpecificCE && pin == kPin08) {
    // Bits 0 to 3 of REG_NAND_CTRL are the four chip enables (1 = high, not selected).
    if (level == PIN_LEVEL_LOW) {
      // Selects only the active sockets: a mask of 0x5 clears bits 0 and 2. Deselecting below
      // raises all four, whichever are active.
      m_NAND_CTRL_REG.clear_bits(LM_Phapi::ActiveDUTMaskGet() & 0xFu);
    } else if (level == PIN_LEVEL_HIGH) {
      m_NAND_CTRL_REG.set_bits(0xFu);
    } else {
      RaiseHost(553, __LINE__, nullptr);
    }
    return;
  }
  m_flashapi_p->PinSet(pin, static_cast<int>(level), 0, 0);
}

// Uses the bit found by InitPins; before that the bit is 0 and the call changes nothing. The latch
// stays as set until the next call.
void NANDHardwareAPI::SetCLE(bool on) {
  if (on)
    m_NAND_CTRL_REG.set_bits(m_CLE_bit);
  else
    m_NAND_CTRL_REG.clear_bits(m_CLE_bit);
}

void NANDHardwareAPI::SetALE(bool on) {
  if (on)
    m_NAND_CTRL_REG.set_bits(m_ALE_bit);
  else
    m_NAND_CTRL_REG.clear_bits(m_ALE_bit);
}

// Gives every socket its own address value in one shared write cycle. The values must be loaded
// before the strobe, and REG_DUT_SPECIFIC is put back afterwards so that later cycles send common
// data again.
void NANDHardwareAPI::AddrWriteSet(const u16 addr[MAX_SOCKET_NUM]) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_DUT_ADDR_REG[i].write(addr[i]);
  const u16 saved = m_DUT_SPECIFIC_REG.read();
  m_DUT_SPECIFIC_REG.write(0xFFFF);
  SetALE(true);
  // The store only makes the write cycle; the sockets take their values from the address
  // registers, not this 0.
  m_GANG_DATA_REG.write(0);
  SetALE(false);
  m_DUT_SPECIFIC_REG.write(saved);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_DUT_ADDR_REG[i].write(0);
}

// One data cycle with the drive bits raised in the fixed-pin mode; in the other mode it does
// nothing. A read is made for the cycle alone and its result is dropped.
void NANDHardwareAPI::SetDataPins(u16 value, bool write) {
  if (!m_bDUTSpecificCE) return;
  // The data-drive bit of REG_NAND_CTRL stays set once raised; only REG_PIN_DRIVE's is
  // dropped after the cycle.
  m_NAND_CTRL_REG.set_bits(kDataDrive);
  m_PIN_DRIVE_REG.set_bits(kDataDrive);
  if (write)
    m_GANG_DATA_REG.write(value);
  else
    (void)m_GANG_DATA_REG.read();
  m_PIN_DRIVE_REG.clear_bits(kDataDrive);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
  if (!IsDUTSpecificCESupported()) Raise(32, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
  if (!on) {
    m_MODE_REG.clear_bits(kModeExtPins);
    return;
  }
  // Each mode bit tested fills one 4-bit group: mode 0x0014 gives 0x000F00F0. The levels are
  // written before the external pins are enabled, so the pins start from them.
  const u16 mode = m_MODE_REG.read();
  u32 value = 0;
  if (mode & 0x4) value |= 0x000F0000;
  if (mode & 0x8) value |= 0x0000000F;
  if (mode & 0x10) value |= 0x000000F0;
  if (mode & 0x20) value |= 0x00000F00;
  if (mode & 0x40) value |= 0x0000F000;
  if (mode & 0x8000) value |= 0x00F00000;
  m_EXT_PIN_REG.write(value);
  m_MODE_REG.set_bits(kModeExtPins);
}

// Each pin owns 4 bits of the register, and a value of 0x5 on pin 0xE3 touches bits 0x500. Bits
// that are 0 in value stay as they are. Keep value within 4 bits, because the next pin's group
// starts right above.
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 value) {
  if (!IsDUTSpecificCESupported()) Raise(32, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
  u32 shift;
  switch (static_cast<u32>(pin)) {
    case 0xE1: shift = 0; break;
    case 0xE2: shift = 4; break;
    case 0xE3: shift = 8; break;
    case 0xE4: shift = 12; break;
    case 0x04:
    case 0x08: shift = 16; break;
    case 0x1A: shift = 20; break;
    default: Raise(39, __LINE__, nullptr);
  }
  const u32 bits = static_cast<u32>(value) << shift;
  if (level == PIN_LEVEL_LOW)
    m_EXT_PIN_REG.clear_bits(bits);
  else if (level == PIN_LEVEL_HIGH)
    m_EXT_PIN_REG.set_bits(bits);
  else
    Raise(39, __LINE__, nullptr);
}

// ---- Page data transfers ----

void NANDHardwareAPI::DataWriteBuff8(const u8* buf, u32 count) {
  const hw::Reg16 port = m_GANG_DATA_REG;
  for (u32 k = 0; k < count; ++k) port.write(buf[k]);
}

// Needs 2 * count bytes in buf; the bytes 0x12, 0x34 go out as 0x1234 on any host byte order.
void NANDHardwareAPI::DataWriteBuff16(const u8* buf, u32 count) {
  const hw::Reg16 port = m_GANG_DATA_REG;
  for (u32 k = 0; k < count; ++k) port.write(get_be16(buf + 2 * k));
}

// The expected word must be in place before the read, as the FPGA compares during that cycle. All
// count cycles are made even after a mismatch, and the result gathers every socket that failed at
// least once.
u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 count) {
  const hw::Reg16 port = m_GANG_DATA_REG;
  const hw::Reg16 value = m_COMPARE_VALUE_REG;
  u16 mismatch = 0;
  for (u32 k = 0; k < count; ++k) {
    value.write(buf[k]);
    mismatch |= port.read();
  }
  return mismatch;
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* buf, u32 count) {
  const hw::Reg16 port = m_GANG_DATA_REG;
  const hw::Reg16 value = m_COMPARE_VALUE_REG;
  u16 mismatch = 0;
  for (u32 k = 0; k < count; ++k) {
    value.write(get_be16(buf + 2 * k));
    mismatch |= port.read();
  }
  return mismatch;
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 count, int allowed, u32* out) {
  return CompareCounted(buf, count, allowed, out, false);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* buf, u32 count, int allowed, u32* out) {
  return CompareCounted(buf, count, allowed, out, true);
}

// Adds up wrong bits per socket and flags a socket once its total exceeds allowed. Entries of out
// for sockets that stay within the allowance are not written, so the caller must preset them.
u16 NANDHardwareAPI::CompareCounted(const u8* buf, u32 count, int allowed, u32* out, bool wide) {
  const hw::Reg16 port = m_GANG_DATA_REG;
  const hw::Reg16 value = m_COMPARE_VALUE_REG;
  const u16 bits = wide ? 0xFFFF : 0x00FF;
  int counts[MAX_SOCKET_NUM] = {};
  u16 over = 0;
  for (u32 k = 0; k < count; ++k) {
    value.write(wide ? get_be16(buf + 2 * k) : buf[k]);
    const u16 mismatch = port.read();
    // Skips the slower register reads for words on which the four sockets agree.
    if ((mismatch & 0xF) == 0) continue;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      // A socket past its allowance is not counted further: its record keeps the element
      // at which it first went above.
      if (!(mismatch & (1u << i)) || counts[i] > allowed) continue;
      // Expected 0xF0 and returned 0xF3 differ by 0x03, which adds 2. The mask drops the upper
      // byte on an 8-bit bus.
      const u16 diff = static_cast<u16>((m_DUT_DATA_REG[i].read() ^ value.read()) & bits);
      counts[i] += std::popcount(diff);
      if (counts[i] > allowed) {
        over |= static_cast<u16>(1u << i);
        // Element 0x123 with a count of 5 is recorded as 0x05000123; the index must stay below
        // 2^24 to keep clear of the count.
        if (out != nullptr) out[i] = k | static_cast<u32>(counts[i]) << 24;
      }
    }
  }
  return over;
}
