// The scheme on whose behalf a shared code or page format runs. A format that cannot serve
// a geometry refuses it through the scheme's host, and the report names the scheme's source
// file and the line of its call, as the scheme's own errors do.
#pragma once

#include "ProgAPI.h"
#include "nandtypes.h"

struct CodeCaller {
  FlashProgAPI* api;  // the scheme's m_flashapi_p
  const char* file;   // the scheme's source-file name
  u16 line;           // the line of the scheme's call

  // Raises code with the message through the host (through the hardware helper when there
  // is no host); does not return.
  [[noreturn]] void Raise(u32 code, const char* msg) const;
  // Formats the message first (at most 159 characters).
  [[noreturn]] void RaiseF(u32 code, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  // Posts one event-log line (nothing without a host).
  void Post(const char* text) const;
};
