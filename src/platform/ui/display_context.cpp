// The preview's displayPixels context on Linux: the canvas's own DisplaySurface, which the host
// writes into directly.
#include "platform/ui/ui.h"

namespace vx::ui {

struct DisplayContext::Parts {
  DisplaySurface surface{};
};

DisplayContext::DisplayContext(Canvas& canvas) : parts_(std::make_unique<Parts>()) {
  parts_->surface = SurfaceOf(canvas);
}

DisplayContext::~DisplayContext() = default;

void* DisplayContext::Get() const { return &parts_->surface; }

}  // namespace vx::ui
