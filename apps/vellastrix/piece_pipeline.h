#pragma once

// The pieces of a file that a writer compresses on several threads (a TIFF's strips, a PNG's
// bands of rows): made on worker threads and handed to the writing thread in order. At most a
// few pieces per thread wait to be written, so memory stays a few pieces per thread however
// large the picture. Pieces of a picture held whole can all be made at once; for a picture that
// comes row by row, the writer offers each piece once its rows are in.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::app {

class PiecePipeline {
 public:
  // Makes piece `index` into `bytes`; "" or why it could not be made.
  using Maker = std::function<std::string(uint32_t index, std::vector<uint8_t>& bytes)>;
  // A maker with state of its own (buffers, a compressor), one for each thread.
  using NewMaker = std::function<Maker()>;

  // Starts up to `threads` workers, as many as can be had; with none, Take makes every piece
  // on the calling thread.
  // `offered`: the pieces that can be made from the start (all, or none for pieces offered later).
  // `window`: the pieces made ahead of the writer at most (0: four for each thread).
  PiecePipeline(NewMaker newMaker, uint32_t pieces, int threads, bool offered = true, uint32_t window = 0);
  ~PiecePipeline();
  PiecePipeline(const PiecePipeline&) = delete;
  PiecePipeline& operator=(const PiecePipeline&) = delete;

  // Waits for piece `index` (taken in order 0, 1, ...); "" or why it could not be made.
  std::string Take(uint32_t index, std::vector<uint8_t>& bytes);

  // Pieces 0 .. count - 1 can be made (what their maker reads is ready).
  void Offer(uint32_t count);
  // How many pieces may be offered beyond the last one taken before the writer takes another.
  uint32_t Window() const { return window_; }

 private:
  void Work();

  const NewMaker newMaker_;
  const uint32_t pieces_, window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> made_;
  std::vector<bool> ready_;
  uint32_t next_ = 0, taken_ = 0, offered_ = 0;
  bool stop_ = false;
  std::string error_;
  Maker own_;  // the calling thread's, when no worker could be started
  std::vector<std::thread> workers_;
};

// The threads a writer runs for `pieces` pieces: `asked` (0: one per processor), at least one
// and at most one a piece.
int WriterThreads(int asked, uint32_t pieces);

}  // namespace vx::app
