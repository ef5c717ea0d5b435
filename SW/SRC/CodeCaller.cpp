/*
 * Passes a shared code's errors and log lines to the host under the calling scheme's file and
 * line.
 */
#include "CodeCaller.h"

#include <cstdarg>
#include <cstdio>

#include "LM_Phapi.h"
#include "rtos.h"

void CodeCaller::Raise(u32 code, const char* msg) const {
  if (api != nullptr) api->ExceptionThrow(code, line, file, msg);
  // Serves the case without a host; the fault below it keeps the promise not to return.
  LM_Phapi::ExceptionThrow(code, line, file, msg);
  rtos::fault("%s: error %u without a host interface\n", file, static_cast<unsigned>(code));
}

void CodeCaller::RaiseF(u32 code, const char* format, ...) const {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Raise(code, text);
}

void CodeCaller::Post(const char* text) const {
  if (api != nullptr) api->EvtLogPost(text);
}
