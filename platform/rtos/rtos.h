// Stand-in for the target's real-time OS: processes (one thread each), signals, delay,
// the simulated clock, the debug channel and the heap. The calls keep the target OS's
// names so that the algorithm's sources read as on the target.
#pragma once

#include <cstddef>
#include <string>

#include "nandtypes.h"

// A signal buffer. Its first word is the signal number; the layouts are defined by the
// users of the signals (the load module and the host share them).
union SIGNAL;

namespace rtos {

using SIGSELECT = u32;
using PROCESS = u32;
using OSTIME = u32;

// Signals. A selection list is {count, number...}; count 0 selects every signal.
// Unselected signals stay queued in arrival order.
SIGNAL* alloc(u32 size, SIGSELECT number);
void send(SIGNAL** sig, PROCESS to);
SIGNAL* receive(const SIGSELECT* selection);
// As receive, but gives up after the timeout in simulated milliseconds (null on time-out).
// Simulated time stands still while processes wait, so the time-out runs out only when no
// process is running any more; the clock then moves on to the deadline. 0 only polls.
SIGNAL* receive_w_tmo(OSTIME timeout_ms, const SIGSELECT* selection);
PROCESS sender(SIGNAL** sig);
void free_buf(SIGNAL** sig);
u32 sigsize(SIGNAL** sig);

// Processes. A thread that is not a process of this OS becomes one the first time it
// asks for its own id.
PROCESS create_process(const char* name, void (*entry)());
PROCESS current_process();
// Stops a process. A process that stops itself waits there until it is killed.
void stop(PROCESS pid);
// Ends a process (its pending receive unwinds) and waits for its thread.
void kill_proc(PROCESS pid);
bool process_alive(PROCESS pid);

// Waits the given simulated milliseconds.
void delay(OSTIME ms);

// Simulated microseconds, wrapping at 2^32.
u32 clock();
void clock_set(u32 us);

// Debug channel: captured for tests, echoed to stderr when NANDJOB_DEBUG is set.
int dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string debug_output();
void debug_clear();

// The general heap, with accounting so that tests can check for leaks.
void* heap_alloc(std::size_t size);
void heap_free(void* p);
std::size_t heap_in_use();
std::size_t heap_blocks_in_use();
// Tests: every later request for more than `bytes` fails (answers null); 0 ends it.
void heap_fail_above(std::size_t bytes);

// Thrown inside a killed process's receive to unwind its entry function.
struct ProcessKilled {};

// A misuse the target's OS treats as fatal (a buffer it does not know): printed on the
// debug channel and on stderr, then the program aborts.
[[noreturn]] void fault(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace rtos
