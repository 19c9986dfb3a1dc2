// What the files of DialogCore share (dialog_core.cpp and dialog_core_*.cpp): box arithmetic,
// the width of a list's scroll bar and the dispatch of an event to the handler.
#pragma once

#include <algorithm>

#include "platform/ui/dialog_core.h"

namespace vx::ui {

constexpr int kScrollBarWidth = 16;

inline Box Union(Box a, Box b) {
  if (a.Width() <= 0 || a.Height() <= 0) return b;
  if (b.Width() <= 0 || b.Height() <= 0) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

inline Box Intersect(Box a, Box b) {
  Box r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return {};
  return r;
}

inline bool Empty(Box b) { return b.Width() <= 0 || b.Height() <= 0; }

inline Box Inset(Box b, int by) { return {b.left + by, b.top + by, b.right - by, b.bottom - by}; }

template <typename F>
void DialogCore::Dispatch(F&& f) {
  if (!open_ || depth_ > 0) return;
  ++depth_;
  f();
  RunPosted();
  --depth_;
  Update();
}

}  // namespace vx::ui
