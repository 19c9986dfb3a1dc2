// The system services written in standard C++ alone, the same on every system: the clock, the
// runtime's pseudo-random generator, debugger output, events, zero-filled memory, the cap on
// the processor count, the names of fresh files and the state folder's bounds.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/file.h"
#include "platform/os.h"
#include "platform/system_shared.h"

namespace vx::os {

int ProcessorCount() {
  long n = std::max(shared::SystemProcessorCount(), 1L);
  // VELLASTRIX_THREADS caps the count, so that a user or a test can ask for fewer threads.
  if (const char* cap = std::getenv("VELLASTRIX_THREADS"); cap != nullptr && *cap) {
    char* end = nullptr;
    const long limit = std::strtol(cap, &end, 10);
    if (end != cap && *end == '\0' && limit >= 1 && limit < n) n = limit;
  }
  return static_cast<int>(n);
}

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

namespace vx::os {

namespace {
std::mutex stateFolderMutex;
std::string lastStateFolder;  // what StateFolder last answered
}  // namespace

void shared::RememberStateFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(stateFolderMutex);
  lastStateFolder = folder;
}

bool InStateFolder(const char* path) {
  if (path == nullptr) return false;
  std::lock_guard<std::mutex> lock(stateFolderMutex);
  return !lastStateFolder.empty() && std::strncmp(path, lastStateFolder.c_str(), lastStateFolder.size()) == 0;
}

namespace {
std::atomic<unsigned> uniqueCounter{0};
}

std::string shared::UniqueName(const std::string& name) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", ProcessId(), uniqueCounter.fetch_add(1));
  return name + suffix;
}

long shared::OwnerOfUniqueName(const std::string& entry, const std::string& name) {
  if (entry.size() <= name.size() + 1 || entry.compare(0, name.size(), name) != 0 || entry[name.size()] != '.' ||
      !entry.ends_with(".tmp")) {
    return 0;
  }
  char* end = nullptr;
  const long pid = std::strtol(entry.c_str() + name.size() + 1, &end, 10);
  return end != nullptr && *end == '-' && pid > 0 ? pid : 0;
}

bool shared::IsStaleUniqueName(const std::string& entry, const std::string& name) {
  const long pid = OwnerOfUniqueName(entry, name);
  return pid != 0 && pid != ProcessId() && !ProcessRuns(pid);
}

namespace {
size_t LastSeparator(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (IsPathSeparator(path[i])) return i;
  }
  return std::string::npos;
}
}  // namespace

std::string shared::FolderOf(const std::string& path) {
  const size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  // The root ("/", "C:\\") keeps its separator: without it a drive names its current folder.
  const bool root = slash == 0 || (slash == 2 && path[1] == ':');
  return path.substr(0, root ? slash + 1 : slash);
}

std::string shared::NameOf(const std::string& path) {
  const size_t slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool shared::ReplacementTarget(const std::string& path, FileReplacement* replacement, std::string* target) {
  *replacement = FileReplacement{};
  if (path.empty() || IsPathSeparator(path.back())) return false;
  *target = path;
  if (InStateFolder(path.c_str())) return true;
  WriteTarget where;
  if (!ResolveWriteTarget(path, &where).empty()) return false;
  if (where.inPlace) {
    replacement->file = OpenInPlace(where);
    replacement->inPlace = true;
    replacement->name = where.path;
    return replacement->file != kNoFile;
  }
  *target = where.path;
  return true;
}

}  // namespace vx::os
