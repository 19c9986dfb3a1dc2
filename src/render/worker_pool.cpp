#include "render/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "render/tile_dispatch.h"

namespace vx {

namespace {

constexpr size_t kWorkerStackBytes = 200000;
// Three times as many jobs as threads are handed out, so that a worker finds its next job
// while the dispatching thread takes the ones it finished, even when that thread has to wait
// for a processor.
constexpr int32_t kJobsInFlightPerThread = 3;
// A shared tile's nebulae go in up to this many bands of at least this many rows.
constexpr int32_t kMaxBands = 4;
constexpr int32_t kMinBandRows = 16;

struct Task {
  DispatchJob* job = nullptr;
  TilePart part = TilePart::kWhole;
  int32_t band = 0;
};

Task FirstTask(DispatchJob* job) { return {job, job->bands > 1 ? TilePart::kStars : TilePart::kWhole, 0}; }

}  // namespace

// The jobs of one dispatch that workers finished, under the pool's lock.
struct Completion {
  DispatchWork* work = nullptr;
  std::condition_variable done;
  std::deque<DispatchJob*> finished;
};

namespace {

void RunTask(const Task& task) {
  DispatchJob& job = *task.job;
  const int32_t h = job.rect.Height();
  JobPart part;
  part.part = task.part;
  const int32_t bandRows = (h + job.bands - 1) / job.bands;
  part.firstRow = task.part == TilePart::kNebulaRows ? task.band * bandRows : 0;
  part.lastRow = task.part == TilePart::kNebulaRows ? std::min(part.firstRow + bandRows, h)
                 : task.part == TilePart::kStars    ? 0
                                                    : h;
  job.completion->work->Run(job, part);
}

}  // namespace

// Worker threads that wait for tasks, run them and hand each job back to its dispatch when it
// is done. Jobs pass between a dispatching thread and the workers only through the queues. A
// shared tile's stars are drawn first; then its bands wait at the front of the queue, for any
// worker, and the worker that ends the last band hands the job back.
struct WorkerPool::Impl {
  std::mutex mutex;
  std::condition_variable wake;  // a task is waiting, or the threads are to end
  std::deque<Task> waiting;
  bool stopping = false;
  std::vector<std::unique_ptr<os::Thread>> threads;

  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (waiting.empty()) return;  // stopping
        task = waiting.front();
        waiting.pop_front();
      }
      RunTask(task);
      std::lock_guard<std::mutex> lock(mutex);
      DispatchJob* job = task.job;
      if (task.part == TilePart::kStars) {
        job->bandsLeft = job->bands;
        for (int32_t band = job->bands - 1; band >= 0; --band) {
          waiting.push_front({job, TilePart::kNebulaRows, band});
          if (band > 0) wake.notify_one();  // this worker takes the first band itself
        }
        continue;
      }
      if (task.part == TilePart::kNebulaRows && --job->bandsLeft > 0) continue;
      job->completion->finished.push_back(job);
      job->completion->done.notify_one();
    }
  }

  void Submit(DispatchJob* job) {
    if (threads.empty()) {  // without threads the job runs here, so that the dispatch completes
      RunTask(FirstTask(job));
      if (job->bands > 1) {
        for (int32_t band = 0; band < job->bands; ++band) RunTask({job, TilePart::kNebulaRows, band});
      }
      std::lock_guard<std::mutex> lock(mutex);
      job->completion->finished.push_back(job);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    waiting.push_back(FirstTask(job));
    wake.notify_one();
  }

  // The next job of the dispatch that a worker finished, waiting for one if need be.
  DispatchJob* NextFinished(Completion& completion) {
    std::unique_lock<std::mutex> lock(mutex);
    completion.done.wait(lock, [&completion] { return !completion.finished.empty(); });
    DispatchJob* job = completion.finished.front();
    completion.finished.pop_front();
    return job;
  }

  // The dispatch's jobs that no worker has begun yet, taken back; bands of begun tiles stay.
  std::vector<DispatchJob*> TakeBackWaiting(const Completion& completion) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<DispatchJob*> unstarted;
    std::deque<Task> kept;
    for (const Task& task : waiting) {
      if (task.job->completion == &completion && task.part != TilePart::kNebulaRows) {
        unstarted.push_back(task.job);
      } else {
        kept.push_back(task);
      }
    }
    waiting = std::move(kept);
    return unstarted;
  }
};

WorkerPool::WorkerPool(int32_t threads) : impl_(new Impl) {
  threads = std::min(threads, kMaxWorkerThreads);
  for (int32_t i = 0; i < threads; ++i) {
    auto thread = os::StartJoinableThread(kWorkerStackBytes, [impl = impl_.get()] { impl->Work(); });
    if (thread == nullptr) break;
    impl_->threads.push_back(std::move(thread));
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->wake.notify_all();
  }
  impl_->threads.clear();  // waits for every thread to end
}

int32_t WorkerPool::Threads() const { return static_cast<int32_t>(impl_->threads.size()); }

int32_t WorkerPool::DefaultThreads() { return std::min(os::ProcessorCount(), kMaxWorkerThreads); }

Rect JobGrid::JobRect(int32_t j) const {
  const int32_t row = j / columns, column = j % columns;
  const int32_t top = kTileSize * row, left = kTileSize * column;
  const int32_t w = column == columns - 1 ? width - kTileSize * (columns - 1) : kTileSize;
  const int32_t h = row == rows - 1 ? height - kTileSize * (rows - 1) : kTileSize;
  return {top, left, top + h, left + w};
}

JobGrid JobGrid::For(const Rect& area) {
  JobGrid grid;
  grid.width = std::max(area.Width(), 0);
  grid.height = std::max(area.Height(), 0);
  grid.columns = (grid.width + kTileSize - 1) / kTileSize;
  grid.rows = (grid.height + kTileSize - 1) / kTileSize;
  return grid;
}

TileJob PartJob(const TileJob& base, const DispatchJob& job, const JobPart& part) {
  TileJob t = base;
  t.rect = job.rect;
  t.part = part.part;
  t.firstRow = part.firstRow;
  t.lastRow = part.lastRow;
  return t;
}

bool DispatchWork::NewTile(size_t elements, TileBuffer& tile) {
  tile.pixels = static_cast<Rgba*>(os::AllocateZeroed(elements * sizeof(Rgba)));
  tile.owner = nullptr;
  return tile.pixels != nullptr;
}

void DispatchWork::FreeTile(const TileBuffer& tile) { os::FreeBlock(tile.pixels); }

DispatchEnd TileDispatch::Run(WorkerPool& workerPool, const Rect& area, bool tiles, DispatchWork& work) {
  WorkerPool::Impl& pool = *workerPool.impl_;
  const JobGrid grid = JobGrid::For(area);
  const int32_t jobCount = grid.JobCount();
  if (jobCount == 0) return DispatchEnd::kDone;
  const int32_t threads = std::min(std::max(workerPool.Threads(), 1), jobCount);
  const int32_t inFlightLimit = kJobsInFlightPerThread * threads;
  const Rect first = grid.JobRect(0);
  const size_t tileElements = tiles ? static_cast<size_t>(first.Width() + 2) * (first.Height() + 2) : 0;

  Completion completion;
  completion.work = &work;
  // Tile buffers handed on from a finished job to the next one, so that a dispatch allocates
  // (and the system maps and clears) only as many as are in flight at once. Every renderer
  // clears the buffer it is given.
  std::vector<TileBuffer> spares;
  spares.reserve(static_cast<size_t>(inFlightLimit));
  int32_t started = 0, finished = 0;
  DispatchEnd end = DispatchEnd::kDone;

  auto endJob = [&](DispatchJob* job) {
    if (job->tile.pixels != nullptr) {
      if (spares.size() < spares.capacity()) {
        spares.push_back(job->tile);
      } else {
        work.FreeTile(job->tile);
      }
    }
    delete job;
  };
  // Creates job j and hands it to the workers; false when it or its buffer could not be had.
  auto startJob = [&](int32_t j) {
    auto* job = new (std::nothrow) DispatchJob;
    if (job == nullptr) return false;
    job->index = j;
    job->rect = grid.JobRect(j);
    job->completion = &completion;
    if (tiles) {
      if (!spares.empty()) {
        job->tile = spares.back();
        spares.pop_back();
      } else if (!work.NewTile(tileElements, job->tile)) {
        delete job;
        return false;
      }
      const bool last = jobCount - j <= 2 * threads;
      job->bands = threads > 1 && last ? std::clamp(job->rect.Height() / kMinBandRows, 1, kMaxBands) : 1;
    }
    started += 1;
    pool.Submit(job);
    return true;
  };
  auto topUp = [&] {
    while (end == DispatchEnd::kDone && started < jobCount && started - finished < inFlightLimit) {
      if (!startJob(started)) end = DispatchEnd::kOutOfMemory;
    }
  };

  topUp();
  bool keepWaiting = started > 0;
  while (keepWaiting) {
    DispatchJob* job = pool.NextFinished(completion);
    if (end == DispatchEnd::kDone && !work.Finish(*job)) end = DispatchEnd::kStopped;
    endJob(job);
    if (end != DispatchEnd::kDone) {
      // Jobs that no worker has begun end here, unrendered.
      for (DispatchJob* unstarted : pool.TakeBackWaiting(completion)) {
        endJob(unstarted);
        finished += 1;
      }
    }
    finished += 1;
    topUp();
    if (finished >= jobCount) keepWaiting = false;
    if (end != DispatchEnd::kDone && finished >= started) keepWaiting = false;
    work.Progress(finished, jobCount);
  }
  for (const TileBuffer& spare : spares) work.FreeTile(spare);
  return end;
}

}  // namespace vx
