// The system services written in standard C++ alone, the same on every system: the clock, the
// runtime's pseudo-random generator, debugger output, events and zero-filled memory.

#include "platform/os.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vx::os {

int64_t NowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
uint32_t randomState = 1;
}

void SeedRandom(uint32_t seed) { randomState = seed; }

int RandomNumber() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7FFF);
}

void DebugOutput(const char* text) {
  static const bool enabled = [] {
    const char* v = std::getenv("VELLASTRIX_DEBUG");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  if (enabled) std::fputs(text, stderr);
}

class EventGroup {
 public:
  std::mutex mutex;
  std::condition_variable changed;
};

std::shared_ptr<EventGroup> NewEventGroup() { return std::make_shared<EventGroup>(); }

Event::Event(std::shared_ptr<EventGroup> group)
    : group_(group ? std::move(group) : NewEventGroup()) {}

bool Event::Set() {
  // The waiter may destroy this event as soon as it sees the signal, so the group is held by
  // a reference of our own and notified before the lock is given up.
  const std::shared_ptr<EventGroup> group = group_;
  std::lock_guard lock(group->mutex);
  signalled_ = true;
  group->changed.notify_all();
  return true;
}

void Event::Reset() {
  std::lock_guard lock(group_->mutex);
  signalled_ = false;
}

void Event::Wait() {
  std::unique_lock lock(group_->mutex);
  group_->changed.wait(lock, [this] { return signalled_; });
  signalled_ = false;
}

int WaitAny(Event* const* events, int count) {
  if (count <= 0) return -1;
  EventGroup& group = *events[0]->group_;
  std::unique_lock lock(group.mutex);
  int found = -1;
  group.changed.wait(lock, [&] {
    for (int i = 0; i < count; ++i) {
      if (events[i]->signalled_) {
        found = i;
        return true;
      }
    }
    return false;
  });
  events[found]->signalled_ = false;
  return found;
}

}  // namespace vx::os

namespace vx::os {
namespace {
int allocationsLeft = -1;
}
void* AllocateZeroed(size_t bytes) {
  if (allocationsLeft == 0) return nullptr;
  void* block = std::calloc(bytes, 1);
  if (block != nullptr && allocationsLeft > 0) --allocationsLeft;
  return block;
}
void FreeBlock(void* block) { std::free(block); }
void FailAllocationsAfter(int count) { allocationsLeft = count < 0 ? -1 : count; }
}  // namespace vx::os
