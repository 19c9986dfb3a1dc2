#pragma once

// What the filter needs of the operating system, in one place: processor count, events and
// threads, the clock, the runtime's pseudo-random generator, debugger output, the private
// state folder and the user's browser. Nothing outside src/platform/ calls the system directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vx::os {

// Processors to use: at least 1, capped by the environment variable VELLASTRIX_THREADS.
int ProcessorCount();

// Wall-clock time in whole seconds.
int64_t NowSeconds();

// The runtime's pseudo-random generator: numbers 0..32767 from a seeded linear
// congruential sequence, the same on every machine for the same seed.
void SeedRandom(uint32_t seed);
int RandomNumber();

// Writes text to the debugger output (standard error when VELLASTRIX_DEBUG=1).
void DebugOutput(const char* text);

// An auto-reset event. Events created on one EventGroup can be waited on together.
class EventGroup;
class Event {
 public:
  explicit Event(std::shared_ptr<EventGroup> group = nullptr);
  bool Set();     // signals; false if signalling failed
  void Reset();
  void Wait();    // waits until signalled, then clears the signal
 private:
  friend int WaitAny(Event* const* events, int count);
  std::shared_ptr<EventGroup> group_;
  bool signalled_ = false;
};
std::shared_ptr<EventGroup> NewEventGroup();
// Waits until one of the events (all of one group) is signalled; clears and returns the
// lowest-numbered signalled one.
int WaitAny(Event* const* events, int count);

// Starts a detached thread with the given stack size; false if it could not be started.
bool StartThread(size_t stackBytes, std::function<void()> body);

// A thread that its owner waits for: destroying the handle waits until the thread has ended.
class Thread {
 public:
  struct Handle;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

 private:
  friend std::unique_ptr<Thread> StartJoinableThread(size_t, std::function<void()>);
  explicit Thread(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};
// Starts a thread with the given stack size; null if it could not be started.
std::unique_ptr<Thread> StartJoinableThread(size_t stackBytes, std::function<void()> body);

// The private per-user folder that keeps state between runs, with a trailing separator.
// VELLASTRIX_STATE_DIR overrides it; otherwise $XDG_STATE_HOME/vellastrix/ or
// ~/.local/state/vellastrix/ (on Windows: "vellastrix\" in the system's temporary folder). It
// is created owner-only (mode 0700; on Windows an access list of this user and the system's
// own accounts alone) when missing and never changed when it exists; refused (empty result)
// when it is a link, not a folder, or owned by another user. A folder that others may write
// into (such as a shared temporary folder) is not used itself: a private subfolder
// "vellastrix-UID" (on Windows "vellastrix-" and the user's security identifier) inside it is,
// made and checked the same way.
std::string StateFolder();
// True for a path inside the folder StateFolder() last answered. Files there are never
// reached through a symbolic link.
bool InStateFolder(const char* path);

}  // namespace vx::os

namespace vx::os {
// A modal message for the user. Without a desktop it is written to standard error; on Windows
// it is written there whenever the program has a console, file or pipe for its errors.
void ShowMessageBox(const char* title, const char* text);
}  // namespace vx::os

namespace vx::os {
// Zero-filled memory from the system; null when there is none. FreeBlock takes null too.
void* AllocateZeroed(size_t bytes);
void FreeBlock(void* block);
// For tests: after `count` more successful allocations every AllocateZeroed fails;
// a negative count lifts the limit.
void FailAllocationsAfter(int count);
}  // namespace vx::os

namespace vx::os {
// Shows a file (a page) in the user's browser: starts `xdg-open` with the path as its one
// argument (no shell is involved, so no character of the path has a meaning) and returns
// without waiting for it. A relative path is made absolute first, so that a name beginning
// with '-' cannot pass for an option; a web address ("https://..." or "http://...") is passed
// as it is. The opener runs in its own process group, so Ctrl-C in
// the terminal does not reach it. False when it could not be started. When the environment
// variable VELLASTRIX_NO_BROWSER is 1 (the tests set it) nothing is started and the result is
// true.
// On Windows the shell's open action shows it, which would also run a program or a script:
// only a web address (http or https, without spaces, quotes or control characters) or the
// full path of an existing page file (.html or .htm, no folder or link) is passed to it;
// anything else is refused (false) before the switch above is looked at.
bool OpenInBrowser(const std::string& path);
}  // namespace vx::os
