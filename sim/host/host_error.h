// What the host's error service (FlashProgAPI::ExceptionThrow) raises: the algorithm's
// error code, source line and file, and its message (empty when it gave none).
#pragma once

#include <exception>
#include <string>

#include "nandtypes.h"

namespace sim {

struct HostError : std::exception {
  HostError() = default;
  HostError(u32 code_, u16 line_, std::string file_, std::string message_)
      : code(code_), line(line_), file(std::move(file_)), message(std::move(message_)), what_(text()) {}

  u32 code = 0;
  u16 line = 0;
  std::string file;
  std::string message;

  const char* what() const noexcept override { return what_.c_str(); }

  // "error CODE at FILE line LINE: MESSAGE" (without ": MESSAGE" when there is none).
  std::string text() const {
    std::string t = "error " + std::to_string(code) + " at " + file + " line " + std::to_string(line);
    if (!message.empty()) t += ": " + message;
    return t;
  }

 private:
  std::string what_;
};

}  // namespace sim
