// Processes and signals. Every process created here runs on a thread of its own; a thread
// that was not created here (the host's) becomes a process when it first needs an id.
//
// One mutex guards every queue and process state, so a signal's sending happens before its
// receipt: that is what orders the host's and the load module's accesses to the board.
//
// Simulated time does not pass while a process waits. A receive with a time-out therefore
// gives up only when nothing can arrive any more: when no process is running (every one is
// waiting in a receive, stopped, or ended). The waiter with the earliest deadline (then the
// lowest id) then moves the clock on to its deadline, if it is not there yet, and gets null.
//
// A process is killed at its next (or pending) receive or self-stop, where ProcessKilled
// unwinds its entry function. At program exit the registry kills every process that is
// still alive and joins its thread, so no thread is left running; a process that never
// reaches a receive again would hold the exit up.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "rtos.h"
#include "simclock.h"

namespace rtos {
namespace {

// Lies in front of the caller's part of a signal buffer; the caller's part starts with the
// signal number (a native u32) and is max-aligned.
struct alignas(std::max_align_t) SignalHeader {
  u32 magic;
  u32 size;        // as requested
  PROCESS sender;  // the allocating process until the signal is sent
};
static_assert(sizeof(SignalHeader) % alignof(std::max_align_t) == 0);

constexpr u32 signal_magic = 0x5349474Eu;
constexpr std::align_val_t signal_alignment{alignof(std::max_align_t)};

SIGNAL* body_of(SignalHeader* h) { return reinterpret_cast<SIGNAL*>(h + 1); }
SignalHeader* header_of(SIGNAL* sig) { return reinterpret_cast<SignalHeader*>(sig) - 1; }

SIGSELECT number_of(SIGNAL* sig) {
  SIGSELECT number;
  std::memcpy(&number, sig, sizeof number);
  return number;
}

SignalHeader* checked(SIGNAL** sig, const char* call) {
  if (sig == nullptr || *sig == nullptr) fault("%s: no signal buffer\n", call);
  SignalHeader* h = header_of(*sig);
  if (h->magic != signal_magic) fault("%s: %p is not a signal buffer\n", call, static_cast<void*>(*sig));
  return h;
}

void release(SIGNAL* sig) {
  SignalHeader* h = header_of(sig);
  h->magic = 0;
  h->~SignalHeader();
  ::operator delete(h, signal_alignment);
}

bool selected(SIGSELECT number, const SIGSELECT* selection) {
  if (selection == nullptr || selection[0] == 0) return true;
  return std::find(selection + 1, selection + 1 + selection[0], number) != selection + 1 + selection[0];
}

enum class State { running, waiting, timed_waiting, ended };

struct Process {
  PROCESS id = 0;
  std::string name;
  bool own_thread = false;  // created here; otherwise an adopted thread
  std::thread thread;
  std::deque<SIGNAL*> queue;
  State state = State::running;
  bool stopped = false;
  bool killed = false;
  u64 deadline_ns = 0;
};

std::atomic<bool> g_registry_gone{false};

class Registry {
 public:
  ~Registry();

  std::mutex mutex;

  // All below under mutex.
  Process* self();
  Process* find(PROCESS pid);
  Process* add(const char* name, bool own_thread);
  void set_state(Process* p, State s);
  void end(Process* p);
  bool first_to_time_out(const Process* me) const;
  void wait(std::unique_lock<std::mutex>& lock) { changed_.wait(lock); }
  void notify() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
  std::map<PROCESS, std::unique_ptr<Process>> processes_;
  PROCESS next_id_ = 1;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

thread_local Process* t_self = nullptr;

// Ends an adopted thread's process when the thread ends (the host's main thread at exit).
struct Adoption {
  Process* process = nullptr;
  ~Adoption() {
    if (process == nullptr || g_registry_gone.load()) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.end(process);
  }
};
thread_local Adoption t_adoption;

Registry::~Registry() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex);
    for (auto& [pid, p] : processes_) {
      if (p->own_thread && p->state != State::ended) p->killed = true;
      if (p->thread.joinable()) threads.push_back(std::move(p->thread));
    }
    changed_.notify_all();
  }
  for (std::thread& t : threads) {
    // A process that ends the program cannot wait for itself.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
  std::lock_guard lock(mutex);
  for (auto& [pid, p] : processes_) {
    for (SIGNAL* sig : p->queue) release(sig);
    p->queue.clear();
  }
  g_registry_gone.store(true);
}

Process* Registry::self() {
  if (t_self == nullptr) {
    t_self = add("host", false);
    t_adoption.process = t_self;
  }
  return t_self;
}

Process* Registry::find(PROCESS pid) {
  const auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : it->second.get();
}

Process* Registry::add(const char* name, bool own_thread) {
  auto p = std::make_unique<Process>();
  p->id = next_id_++;
  p->name = name != nullptr ? name : "";
  p->own_thread = own_thread;
  Process* raw = p.get();
  processes_.emplace(raw->id, std::move(p));
  return raw;
}

// Waiters only care about processes going idle, so only that wakes them.
void Registry::set_state(Process* p, State s) {
  if (p->state == s || p->state == State::ended) return;
  p->state = s;
  if (s != State::running) changed_.notify_all();
}

// Signals for a process that has ended are dropped.
void Registry::end(Process* p) {
  set_state(p, State::ended);
  for (SIGNAL* sig : p->queue) release(sig);
  p->queue.clear();
}

bool Registry::first_to_time_out(const Process* me) const {
  const Process* first = nullptr;
  for (const auto& [pid, p] : processes_) {
    if (p->state == State::running) return false;
    if (p->state == State::timed_waiting && (first == nullptr || p->deadline_ns < first->deadline_ns)) {
      first = p.get();
    }
  }
  return first == me;
}

[[noreturn]] void unwind(Registry& r, Process* me) {
  r.set_state(me, State::running);
  throw ProcessKilled{};
}

SIGNAL* receive_impl(const SIGSELECT* selection, bool timed, OSTIME timeout_ms) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  Process* me = r.self();
  const u64 deadline = now_ns() + static_cast<u64>(timeout_ms) * 1'000'000u;
  for (;;) {
    if (me->killed) unwind(r, me);
    if (!me->stopped) {
      const auto it = std::find_if(me->queue.begin(), me->queue.end(),
                                   [&](SIGNAL* sig) { return selected(number_of(sig), selection); });
      if (it != me->queue.end()) {
        SIGNAL* sig = *it;
        me->queue.erase(it);
        r.set_state(me, State::running);
        return sig;
      }
      if (timed && timeout_ms == 0) return nullptr;
    }
    // A stopped process waits for its kill, with or without a time-out.
    const bool timing = timed && !me->stopped;
    me->deadline_ns = deadline;
    r.set_state(me, timing ? State::timed_waiting : State::waiting);
    if (timing && r.first_to_time_out(me)) {
      if (now_ns() < deadline) advance_ns(deadline - now_ns());
      r.set_state(me, State::running);
      return nullptr;
    }
    r.wait(lock);
  }
}

void run(Process* p, void (*entry)()) {
  t_self = p;
  try {
    entry();
  } catch (const ProcessKilled&) {
  } catch (const std::exception& e) {
    dbgprintf("Process %s (%u) ended by an exception: %s\n", p->name.c_str(), p->id, e.what());
  } catch (...) {
    dbgprintf("Process %s (%u) ended by an exception of unknown type\n", p->name.c_str(), p->id);
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.end(p);
}

}  // namespace

SIGNAL* alloc(u32 size, SIGSELECT number) {
  PROCESS me;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    me = r.self()->id;
  }
  const std::size_t body = std::max<std::size_t>(size, sizeof(SIGSELECT));
  void* raw = ::operator new(sizeof(SignalHeader) + body, signal_alignment);
  SignalHeader* h = new (raw) SignalHeader{signal_magic, size, me};
  SIGNAL* sig = body_of(h);
  std::memcpy(sig, &number, sizeof number);
  return sig;
}

void send(SIGNAL** sig, PROCESS to) {
  SignalHeader* h = checked(sig, "send");
  SIGNAL* s = *sig;
  *sig = nullptr;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    h->sender = r.self()->id;
    Process* dest = r.find(to);
    if (dest != nullptr && dest->state != State::ended) {
      dest->queue.push_back(s);
      // The receiver counts as running from now on until it has looked at its queue;
      // otherwise a sender that waits with a time-out right after this could see nothing
      // running and time out while the answer is on its way.
      if (!dest->stopped && (dest->state == State::waiting || dest->state == State::timed_waiting)) {
        dest->state = State::running;
      }
      r.notify();
      return;
    }
  }
  dbgprintf("send: no process %u; signal %u dropped\n", to, number_of(s));
  release(s);
}

SIGNAL* receive(const SIGSELECT* selection) { return receive_impl(selection, false, 0); }

SIGNAL* receive_w_tmo(OSTIME timeout_ms, const SIGSELECT* selection) {
  return receive_impl(selection, true, timeout_ms);
}

PROCESS sender(SIGNAL** sig) { return checked(sig, "sender")->sender; }

u32 sigsize(SIGNAL** sig) { return checked(sig, "sigsize")->size; }

void free_buf(SIGNAL** sig) {
  checked(sig, "free_buf");
  release(*sig);
  *sig = nullptr;
}

PROCESS create_process(const char* name, void (*entry)()) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.self();  // the creator is a process too, so that time-outs wait for it
  Process* p = r.add(name, true);
  p->thread = std::thread(run, p, entry);
  return p->id;
}

PROCESS current_process() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.self()->id;
}

void stop(PROCESS pid) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  Process* me = r.self();
  if (pid != me->id) {
    if (Process* p = r.find(pid)) {
      p->stopped = true;
      r.notify();  // a stopped waiter gives up its time-out
    }
    return;
  }
  me->stopped = true;
  for (;;) {
    if (me->killed) unwind(r, me);
    r.set_state(me, State::waiting);
    r.wait(lock);
  }
}

void kill_proc(PROCESS pid) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  Process* me = r.self();
  Process* p = r.find(pid);
  if (p == nullptr) return;
  p->killed = true;
  if (p == me) {
    // Ends the caller here; a created process's thread then ends in its wrapper.
    if (!p->own_thread) r.end(p);
    throw ProcessKilled{};
  }
  if (!p->own_thread) {
    // An adopted thread cannot be joined: it unwinds at its next receive.
    r.end(p);
    return;
  }
  // Also joins a process that has ended by itself; a second killer finds nothing to join.
  std::thread thread = std::move(p->thread);
  r.notify();
  if (!thread.joinable()) return;
  // The caller counts as waiting while it joins, so that the victim's time-outs can run out.
  r.set_state(me, State::waiting);
  lock.unlock();
  thread.join();
  lock.lock();
  r.set_state(me, State::running);
}

bool process_alive(PROCESS pid) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const Process* p = r.find(pid);
  return p != nullptr && p->state != State::ended;
}

}  // namespace rtos
