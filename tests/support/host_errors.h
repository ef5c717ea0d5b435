// The host error a call raises: the module reports its errors by raising sim::HostError
// through the host's error call.
#pragma once

#include <optional>

#include "host_error.h"

namespace sim::test {

// Runs fn and answers the host error it raised, or nullopt when it raised none.
template <class Fn>
std::optional<HostError> host_error_of(Fn&& fn) {
  try {
    fn();
  } catch (const HostError& e) {
    return e;
  }
  return std::nullopt;
}

// Runs f and returns the error it raised (code 0 when none).
template <class F>
HostError Raised(F f) {
  return host_error_of(f).value_or(HostError{});
}

}  // namespace sim::test
