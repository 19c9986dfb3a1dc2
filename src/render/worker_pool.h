#pragma once

// Worker threads that a render owns or is lent. A pool holds no picture state: any number of
// renders may run on one pool at once, each waiting only for its own jobs, and a render gives
// the same bytes on any pool.

#include <cstdint>
#include <memory>

namespace vx {

constexpr int32_t kMaxWorkerThreads = 100;

class WorkerPool {
 public:
  // Starts `threads` worker threads (at most kMaxWorkerThreads); fewer when the system will
  // not start more. A pool of no threads runs every job on the thread that hands it over.
  explicit WorkerPool(int32_t threads);
  ~WorkerPool();  // ends the threads and waits for them; no render may be running on the pool
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t Threads() const;

  // One worker thread per processor (the VELLASTRIX_THREADS environment variable caps it),
  // at most kMaxWorkerThreads.
  static int32_t DefaultThreads();

  struct Impl;

 private:
  friend class TileDispatch;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx
