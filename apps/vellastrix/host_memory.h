#pragma once

// The host's memory services for the module: handles (kept between calls, resizable,
// locked to get an address) and buffers (one run's working memory).

#include <cstdint>
#include <vector>

#include "platform/filter_interface.h"

namespace vx::app {

// The handle suite and the buffer suite as the module sees them.
HandleProcs HostHandleProcs();
BufferProcs HostBufferProcs(int32_t space);

Handle NewHostHandle(int32_t size);
void DisposeHostHandle(Handle handle);
// The handle's contents; valid while the handle lives.
std::vector<uint8_t>& HandleBytes(Handle handle);

// How many handles and buffers exist right now.
int32_t LiveHostHandles();
int32_t LiveHostBuffers();

}  // namespace vx::app
