#include "host_memory.h"

#include <atomic>
#include <new>

// The interface names these records only; the host defines what they hold.
struct HostHandleRecord {
  std::vector<uint8_t> bytes;
  int32_t locks = 0;
};

struct HostBufferRecord {
  std::vector<uint8_t> bytes;
};

namespace vx::app {

namespace {

std::atomic<int32_t> gLiveHandles{0};
std::atomic<int32_t> gLiveBuffers{0};
int32_t gBufferSpace = 0;

void DisposeProc(Handle h) { DisposeHostHandle(h); }

int32_t GetSizeProc(Handle h) { return h ? static_cast<int32_t>(h->bytes.size()) : 0; }

OSErr SetSizeProc(Handle h, int32_t size) {
  if (h == nullptr || size < 0) return -50;
  try {
    h->bytes.resize(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

void* LockProc(Handle h, Boolean) {
  if (h == nullptr) return nullptr;
  ++h->locks;
  // A zero-sized handle still has an address.
  if (h->bytes.empty()) h->bytes.reserve(1);
  return h->bytes.data();
}

void UnlockProc(Handle h) {
  if (h != nullptr && h->locks > 0) --h->locks;
}

OSErr AllocateBuffer(int32_t size, BufferID* id) {
  if (id == nullptr) return -50;
  *id = nullptr;
  if (size < 0) return -50;
  try {
    *id = new HostBufferRecord{std::vector<uint8_t>(static_cast<size_t>(size), 0)};
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  ++gLiveBuffers;
  return noErr;
}

void* LockBuffer(BufferID id, Boolean) {
  if (id == nullptr) return nullptr;
  if (id->bytes.empty()) id->bytes.reserve(1);
  return id->bytes.data();
}

void UnlockBuffer(BufferID) {}

void FreeBuffer(BufferID id) {
  if (id == nullptr) return;
  delete id;
  --gLiveBuffers;
}

int32_t BufferSpace() { return gBufferSpace; }

// The host keeps no memory it could give back, and has no handles of another kind.
void RecoverSpaceProc(int32_t) {}

}  // namespace

HandleProcs HostHandleProcs() {
  return HandleProcs{kCurrentHandleProcsVersion, kCurrentHandleProcsCount, NewHostHandle, DisposeProc,
                     GetSizeProc, SetSizeProc, LockProc, UnlockProc, RecoverSpaceProc, DisposeProc};
}

BufferProcs HostBufferProcs(int32_t space) {
  gBufferSpace = space;
  return BufferProcs{kCurrentBufferProcsVersion, kCurrentBufferProcsCount, AllocateBuffer, LockBuffer, UnlockBuffer, FreeBuffer, BufferSpace};
}

Handle NewHostHandle(int32_t size) {
  if (size < 0) return nullptr;
  Handle h = nullptr;
  try {
    h = new HostHandleRecord{std::vector<uint8_t>(static_cast<size_t>(size), 0), 0};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ++gLiveHandles;
  return h;
}

void DisposeHostHandle(Handle h) {
  if (h == nullptr) return;
  delete h;
  --gLiveHandles;
}

std::vector<uint8_t>& HandleBytes(Handle h) { return h->bytes; }

int32_t LiveHostHandles() { return gLiveHandles; }
int32_t LiveHostBuffers() { return gLiveBuffers; }

}  // namespace vx::app
