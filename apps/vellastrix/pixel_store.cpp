#include "pixel_store.h"

#include <algorithm>
#include <bit>

namespace vx::app {

namespace {

// The module's tile side and the jobs it keeps in flight per worker thread.
constexpr uint64_t kTileSide = 128;
constexpr uint64_t kJobsPerThread = 3;

}  // namespace

CanvasStore::CanvasStore(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue, RowSink& sink)
    : sink_(sink) {
  header_.width = width;
  header_.height = height;
  header_.channels = 3;
  header_.depth = 8;
  canvasRow_.resize(static_cast<size_t>(std::max(width, 0)) * 3);
  for (size_t i = 0; i < canvasRow_.size(); i += 3) {
    canvasRow_[i] = red;
    canvasRow_[i + 1] = green;
    canvasRow_[i + 2] = blue;
  }
}

const uint8_t* CanvasStore::ReadRow(int32_t y) const {
  if (y < next_) return InsideFilterRows(y) ? nullptr : canvasRow_.data();
  const size_t at = static_cast<size_t>(y - next_);
  if (at < held_.size() && !held_[at].pixels.empty()) return held_[at].pixels.data();
  return canvasRow_.data();
}

uint8_t* CanvasStore::ChangeRow(int32_t y) {
  if (y < next_ || y >= header_.height) return nullptr;
  const size_t at = static_cast<size_t>(y - next_);
  if (held_.size() <= at) held_.resize(at + 1);
  mostHeld_ = std::max(mostHeld_, held_.size());
  HeldRow& row = held_[at];
  if (row.pixels.empty()) {
    row.pixels = canvasRow_;
    row.committed.assign((static_cast<size_t>(filter_.right - filter_.left) + 63) / 64, 0);
  }
  return row.pixels.data();
}

std::string CanvasStore::Begin(const VRect& filterRect) {
  filter_ = filterRect;
  return PassOn(false);
}

std::string CanvasStore::Committed(const VRect& area) {
  if (!error_.empty()) return error_;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    if (ChangeRow(y) == nullptr) return error_ = "row " + std::to_string(y) + " was committed after it was written";
    HeldRow& row = held_[static_cast<size_t>(y - next_)];
    // Each pixel counts once, however often it is committed.
    for (int32_t x = area.left; x < area.right;) {
      const int32_t bit = x - filter_.left;
      const int32_t inWord = std::min(64 - bit % 64, area.right - x);
      const uint64_t mask = (inWord == 64 ? ~uint64_t{0} : ((uint64_t{1} << inWord) - 1)) << (bit % 64);
      uint64_t& word = row.committed[static_cast<size_t>(bit / 64)];
      row.count += std::popcount(mask & ~word);
      word |= mask;
      x += inWord;
    }
  }
  return PassOn(false);
}

std::string CanvasStore::End(bool complete) {
  if (!complete) return error_;
  return PassOn(true);
}

bool CanvasStore::RowComplete(int32_t y) const {
  if (!InsideFilterRows(y)) return true;
  const size_t at = static_cast<size_t>(y - next_);
  return at < held_.size() && held_[at].count >= filter_.right - filter_.left;
}

std::string CanvasStore::PassOn(bool all) {
  if (!error_.empty()) return error_;
  const int32_t before = next_;
  while (next_ < header_.height && (all || RowComplete(next_))) {
    const bool held = !held_.empty() && !held_.front().pixels.empty();
    error_ = sink_.Take(held ? held_.front().pixels.data() : canvasRow_.data());
    if (!error_.empty()) return error_;
    if (!held_.empty()) held_.pop_front();
    ++next_;
  }
  if (next_ != before && onRows) onRows(next_, header_.height);
  return {};
}

uint64_t CanvasStoreMemory(int32_t width, int32_t threads) {
  const uint64_t w = static_cast<uint64_t>(std::max(width, 1));
  const uint64_t tilesPerBand = (w + kTileSide - 1) / kTileSide;
  const uint64_t inFlight = kJobsPerThread * static_cast<uint64_t>(std::max(threads, 1));
  // The band being finished, the bands the jobs in flight reach into, and one more for the
  // order in which tiles finish.
  const uint64_t bands = 2 + (inFlight + tilesPerBand - 1) / tilesPerBand;
  const uint64_t rowBytes = w * 3 + (w + 63) / 64 * 8 + 64;
  return bands * kTileSide * rowBytes;
}

}  // namespace vx::app
