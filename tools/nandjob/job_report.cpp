// Result lines and the JSON document of a job.
#include "job_report.h"

#include <cstdio>
#include <ostream>

namespace {

using Op = AlgorithmTypes::DEV_OP_E;

// Operations whose failure address is block << 12 | page.
bool names_page(Op op) {
  // Both the JSON and the text result ask this function, so the two split an address in the same
  // way. An operation not listed has its address shown as a plain number.
  switch (op) {
    case Op::DEV_OP_BLANKCHECK:
    case Op::DEV_OP_ERASE:
    case Op::DEV_OP_PROGRAM:
    case Op::DEV_OP_VERIFY:
    case Op::DEV_OP_READ:
    case Op::DEV_OP_PROG_VERIFY:
    case Op::DEV_OP_READ_VERIFY:
      return true;
    default:
      return false;
  }
}

const char* state_text(SocketResult::State s) {
  switch (s) {
    case SocketResult::State::passed: return "pass";
    case SocketResult::State::failed: return "fail";
    case SocketResult::State::not_finished: return "not finished";
    case SocketResult::State::skipped: return "skipped";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// Writes text as a quoted JSON string. Quotes, backslashes and control characters are escaped;
// other bytes, including those of UTF-8 sequences, pass through unchanged.
void json_string(std::ostream& out, std::string_view text) {
  out << '"';
  for (const char c : text) {
    switch (c) {
      case '"': out << "\\\""; break;
      case '\\': out << "\\\\"; break;
      case '\n': out << "\\n"; break;
      case '\r': out << "\\r"; break;
      case '\t': out << "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out << escaped;
        } else {
          out << c;
        }
    }
  }
  out << '"';
}

void json_socket(std::ostream& out, const SocketResult& r) {
  out << "{\"socket\": " << r.socket << ", \"result\": ";
  json_string(out, state_text(r.state));
  if (r.fail) {
    const sim::SocketFail& f = *r.fail;
    out << ", \"operation\": ";
    json_string(out, op_name(f.op));
    // The low 12 bits are the page, the rest the block: 0x64003 gives block 100, page 3.
    if (names_page(f.op))
      out << ", \"block\": " << (f.addr >> 12) << ", \"page\": " << (f.addr & 0xFFF);
    else
      out << ", \"address\": " << f.addr;
    out << ", \"value\": " << f.value;
  }
  // A missing "bad_blocks" means that no list was taken, an empty array that the list held no bad
  // block. Readers of the document can rely on the difference.
  if (r.bad_blocks) {
    out << ", \"bad_blocks\": [";
    for (std::size_t i = 0; i < r.bad_blocks->size(); ++i) out << (i != 0 ? ", " : "") << (*r.bad_blocks)[i];
    out << ']';
  }
  // runner_fail counts only when the algorithm reported no failure for the socket. For a socket
  // that passed both are empty, and the member is left out.
  const std::string& reason = r.fail ? r.why : r.runner_fail;
  if (!reason.empty()) {
    out << ", \"reason\": ";
    json_string(out, reason);
  }
  out << '}';
}

}  // namespace

// For operations a job file can name, these are the same spellings as in the job runner's
// operation table. Changing one here alone would make the failure texts disagree with the
// operation times.
std::string_view op_name(Op op) {
  switch (op) {
    case Op::DEV_OP_IDCHECK: return "idcheck";
    case Op::DEV_OP_BLANKCHECK: return "blankcheck";
    case Op::DEV_OP_ERASE: return "erase";
    case Op::DEV_OP_PROGRAM: return "program";
    case Op::DEV_OP_VERIFY: return "verify";
    case Op::DEV_OP_READ: return "read";
    case Op::DEV_OP_BADBLOCK: return "bad-block check";
    case Op::DEV_OP_PROG_VERIFY: return "program-verify";
    case Op::DEV_OP_READ_VERIFY: return "read-verify";
    case Op::DEV_OP_NONE: return "set-up";
  }
  return "operation";
}

std::string socket_fail_text(const sim::SocketFail& f) {
  char text[120];
  if (names_page(f.op)) {
    // %s needs a terminated string, which a string_view does not promise, hence the copy. The
    // temporary string lives until the call has returned.
    std::snprintf(text, sizeof text, "%s at block %u page %u, value 0x%04X", std::string(op_name(f.op)).c_str(),
                  static_cast<unsigned>(f.addr >> 12), static_cast<unsigned>(f.addr & 0xFFF),
                  static_cast<unsigned>(f.value));
  } else {
    std::snprintf(text, sizeof text, "%s, address 0x%X, value 0x%04X", std::string(op_name(f.op)).c_str(),
                  static_cast<unsigned>(f.addr), static_cast<unsigned>(f.value));
  }
  return text;
}

std::string result_line(const SocketResult& r) {
  std::string line = "socket " + std::to_string(r.socket) + ": ";
  switch (r.state) {
    case SocketResult::State::passed: return line + "PASS";
    case SocketResult::State::skipped: return line + "skipped";
    case SocketResult::State::not_finished: return line + "not finished";
    case SocketResult::State::failed: break;
  }
  // No failure came from the algorithm, so the runner's own reason stands in the brackets: "socket
  // 2: FAIL (verify ended with result 5)".
  if (!r.fail) return line + "FAIL (" + r.runner_fail + ")";
  line += "FAIL (" + socket_fail_text(*r.fail) + ")";
  if (!r.why.empty()) line += ": " + r.why;
  return line;
}

std::string time_text(u64 ns) {
  char text[40];
  // The largest unit that gives at least 1 is chosen: 1500000 ns reads "1.500 ms" and 999 ns
  // "0.999 us". Zero also ends in the last branch, as "0.000 us".
  if (ns >= 1'000'000'000ull)
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ns) / 1e9);
  else if (ns >= 1'000'000ull)
    std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(ns) / 1e6);
  else
    std::snprintf(text, sizeof text, "%.3f us", static_cast<double>(ns) / 1e3);
  return text;
}

// The punctuation is written by hand, so a new member must bring its own comma, and free text has
// to go through json_string. The status is a number here, while write_json_error writes a string.
void write_json(const JobReport& r, std::ostream& out) {
  out << "{\n  \"status\": " << r.status << ",\n  \"sockets\": [\n";
  for (std::size_t i = 0; i < r.sockets.size(); ++i) {
    out << "    ";
    json_socket(out, r.sockets[i]);
    out << (i + 1 < r.sockets.size() ? ",\n" : "\n");
  }
  out << "  ],\n  \"stopped\": " << (r.stopped ? "true" : "false") << ",\n  \"error\": ";
  json_string(out, r.error);
  out << ",\n  \"image_blocks\": " << r.image_blocks << ",\n  \"unprogrammed_blocks\": " << r.unprogrammed;
  // Block 0 is a valid first block, so the member is left out when the count is zero instead of
  // showing a misleading 0.
  if (r.unprogrammed != 0) out << ",\n  \"first_unprogrammed_block\": " << r.first_unprogrammed;
  out << ",\n  \"read_problem\": ";
  json_string(out, r.read_problem);
  out << ",\n  \"checker_findings\": " << r.findings << ",\n  \"first_finding\": ";
  json_string(out, r.first_finding);
  out << ",\n  \"unread_special_features\": [";
  for (std::size_t i = 0; i < r.unread_features.size(); ++i) {
    out << (i != 0 ? ", " : "");
    json_string(out, r.unread_features[i]);
  }
  out << "],\n  \"device_time_ns\": " << r.device_time_ns << ",\n  \"operation_time_ns\": {";
  // The names become member names of one object, so each operation may occur only once in the
  // list. The values stay whole nanoseconds, unlike the rounded ones of time_text.
  for (std::size_t i = 0; i < r.op_times_ns.size(); ++i) {
    out << (i != 0 ? ", " : "");
    json_string(out, r.op_times_ns[i].first);
    out << ": " << r.op_times_ns[i].second;
  }
  out << "},\n  \"events\": [";
  for (std::size_t i = 0; i < r.events.size(); ++i) {
    out << (i != 0 ? ",\n    " : "\n    ");
    json_string(out, r.events[i]);
  }
  // Without events the bracket closes at once, giving []; otherwise it goes on a line of its own
  // after the last event.
  out << (r.events.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

void write_json_error(const std::string& message, std::ostream& out) {
  out << "{\n  \"status\": \"error\",\n  \"message\": ";
  json_string(out, message);
  out << "\n}\n";
}

std::string bad_blocks_line(const SocketResult& r) {
  // An empty result tells the caller to print no line, which differs from a list that is present
  // but empty.
  if (!r.bad_blocks) return {};
  std::string line = "socket " + std::to_string(r.socket) + ": ";
  if (r.bad_blocks->empty()) return line + "no bad blocks";
  line += "bad blocks";
  for (std::size_t i = 0; i < r.bad_blocks->size(); ++i) line += (i != 0 ? ", " : " ") + std::to_string((*r.bad_blocks)[i]);
  return line;
}
