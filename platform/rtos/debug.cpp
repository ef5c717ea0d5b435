// The debug channel: every line is kept for tests and echoed to stderr when NANDJOB_DEBUG
// is set.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "rtos.h"

namespace rtos {
namespace {

struct DebugChannel {
  std::mutex mutex;
  std::string text;
};

// Never destroyed: processes that are killed at program exit may still print.
DebugChannel& channel() {
  static DebugChannel* const instance = new DebugChannel;
  return *instance;
}

std::string format_text(const char* format, va_list args) {
  va_list probe;
  va_copy(probe, args);
  const int length = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

void put(const std::string& text, bool always_to_stderr) {
  DebugChannel& c = channel();
  std::lock_guard lock(c.mutex);
  c.text += text;
  if (always_to_stderr || std::getenv("NANDJOB_DEBUG") != nullptr) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

int dbgprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  put(text, false);
  return static_cast<int>(text.size());
}

std::string debug_output() {
  DebugChannel& c = channel();
  std::lock_guard lock(c.mutex);
  return c.text;
}

void debug_clear() {
  DebugChannel& c = channel();
  std::lock_guard lock(c.mutex);
  c.text.clear();
}

void fault(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  put(text, true);
  std::abort();
}

}  // namespace rtos
