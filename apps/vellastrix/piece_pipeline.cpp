#include "piece_pipeline.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace vx::app {

PiecePipeline::PiecePipeline(NewMaker newMaker, uint32_t pieces, int threads, bool offered, uint32_t window)
    : newMaker_(std::move(newMaker)), pieces_(pieces),
      window_(window > 0 ? window : 4 * static_cast<uint32_t>(std::max(threads, 1))),
      made_(pieces), ready_(pieces, false), offered_(offered ? pieces : 0) {
  try {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
  if (workers_.empty()) own_ = newMaker_();
}

PiecePipeline::~PiecePipeline() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

std::string PiecePipeline::Take(uint32_t index, std::vector<uint8_t>& bytes) {
  if (workers_.empty()) return own_(index, bytes);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ready_[index] || !error_.empty(); });
  if (!error_.empty()) return error_;
  bytes.swap(made_[index]);
  std::vector<uint8_t>().swap(made_[index]);
  taken_ = index + 1;
  lock.unlock();
  changed_.notify_all();
  return {};
}

void PiecePipeline::Offer(uint32_t count) {
  {
    std::lock_guard lock(mutex_);
    offered_ = std::min(std::max(offered_, count), pieces_);
  }
  changed_.notify_all();
}

void PiecePipeline::Work() {
  Maker maker;
  std::string why;
  try {
    maker = newMaker_();
  } catch (const std::bad_alloc&) {
    why = "not enough memory";
  }
  std::vector<uint8_t> bytes;
  while (true) {
    uint32_t index;
    {
      std::unique_lock lock(mutex_);
      if (!why.empty() && error_.empty()) error_ = why;
      changed_.wait(lock, [&] {
        return stop_ || !error_.empty() || next_ >= pieces_ || (next_ < taken_ + window_ && next_ < offered_);
      });
      if (stop_ || !error_.empty() || next_ >= pieces_) {
        lock.unlock();
        changed_.notify_all();
        return;
      }
      index = next_++;
    }
    try {
      why = maker(index, bytes);
    } catch (const std::bad_alloc&) {
      why = "not enough memory";
    }
    {
      std::lock_guard lock(mutex_);
      if (!why.empty() && error_.empty()) error_ = why;
      made_[index].swap(bytes);
      ready_[index] = true;
    }
    changed_.notify_all();
  }
}

int WriterThreads(int asked, uint32_t pieces) {
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::clamp(asked > 0 ? asked : processors, 1, static_cast<int>(std::max(pieces, 1u)));
}

}  // namespace vx::app
