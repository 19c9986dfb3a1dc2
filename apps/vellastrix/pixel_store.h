#pragma once

// Where the filter host reads a run's pixels from and commits the module's output to. The
// image in memory is one store; a canvas of one colour whose finished rows go on to a row sink
// (an image writer) as soon as they are complete is another, so that a picture of any size is
// filtered and written in a few bands of memory.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "platform/filter_interface.h"

namespace vx::app {

// Takes a picture's rows in order, top to bottom, each `width` pixels in the picture's own
// layout (its channels and depth).
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The next row; "" or why it could not be taken.
  virtual std::string Take(const uint8_t* row) = 0;
};

class PixelStore {
 public:
  virtual ~PixelStore() = default;
  // The picture's size, channels, depth and metadata; its samples may live elsewhere.
  virtual const Image& Header() const = 0;
  // Row y, every channel, as it stands; null when it is no longer held.
  virtual const uint8_t* ReadRow(int32_t y) const = 0;
  // Row y to change in place; null when it can no longer be changed.
  virtual uint8_t* ChangeRow(int32_t y) = 0;
  // A run over `filterRect` begins; "" or why the store cannot go on.
  virtual std::string Begin(const VRect& filterRect) { (void)filterRect; return {}; }
  // The module's output over `area` (inside the filter rectangle) has been committed.
  virtual std::string Committed(const VRect& area) { (void)area; return {}; }
  // The run ended; `complete` when the module finished it.
  virtual std::string End(bool complete) { (void)complete; return {}; }
};

// The image in memory: every row is held and can be changed (none for a read-only image).
class ImageStore : public PixelStore {
 public:
  explicit ImageStore(Image& image) : image_(image), changeable_(&image) {}
  explicit ImageStore(const Image& image) : image_(image) {}
  const Image& Header() const override { return image_; }
  const uint8_t* ReadRow(int32_t y) const override { return image_.Pixel(0, y); }
  uint8_t* ChangeRow(int32_t y) override { return changeable_ != nullptr ? changeable_->Pixel(0, y) : nullptr; }

 private:
  const Image& image_;
  Image* changeable_ = nullptr;
};

// An 8-bit RGB canvas of one colour that is never held whole: a row the module changes is held
// from its first commit until every pixel of it inside the filter rectangle is committed, then
// it goes to the sink with every row above it; rows outside the filter rectangle go as the
// canvas colour. The module renders tiles a few at a time in rows of tiles, so a few bands of
// rows are held at once. A row already passed on cannot be read inside the filter rectangle
// or changed again (the run fails instead of writing a different picture).
class CanvasStore : public PixelStore {
 public:
  CanvasStore(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue, RowSink& sink);
  const Image& Header() const override { return header_; }
  const uint8_t* ReadRow(int32_t y) const override;
  uint8_t* ChangeRow(int32_t y) override;
  std::string Begin(const VRect& filterRect) override;
  std::string Committed(const VRect& area) override;
  // A complete run passes on the rows still held, as they stand.
  std::string End(bool complete) override;

  int32_t RowsPassed() const { return next_; }
  // Rows held at most at once, for the memory a run needs.
  size_t MostRowsHeld() const { return mostHeld_; }
  // Called with the rows passed on so far and the height whenever rows go to the sink.
  std::function<void(int32_t done, int32_t total)> onRows;

 private:
  struct HeldRow {
    std::vector<uint8_t> pixels;     // empty until the row is first changed
    std::vector<uint64_t> committed;  // a bit a pixel of the filter rectangle's width
    int32_t count = 0;                // committed pixels
  };
  bool InsideFilterRows(int32_t y) const { return y >= filter_.top && y < filter_.bottom; }
  bool RowComplete(int32_t y) const;
  std::string PassOn(bool all);

  Image header_;
  std::vector<uint8_t> canvasRow_;
  RowSink& sink_;
  VRect filter_{};
  std::deque<HeldRow> held_;  // rows next_, next_ + 1, ...
  int32_t next_ = 0;          // the first row not yet passed on
  size_t mostHeld_ = 0;
  std::string error_;
};

// What a streamed canvas run holds at most besides the module's tiles: the rows of the bands
// being rendered (a row of 128-pixel tiles and the jobs in flight of `threads` workers beyond
// it) with their commit marks.
uint64_t CanvasStoreMemory(int32_t width, int32_t threads);

}  // namespace vx::app
