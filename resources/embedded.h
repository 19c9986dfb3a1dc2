// The pictures of the dialogs, built into the program: PNG files made by the scripts in this
// folder and embedded at build time. Looked up by resource number.
#pragma once

#include <cstddef>
#include <span>

namespace vx::resources {

struct EmbeddedResource {
  int id;                      // resource number (239 background, 101 track, 183 logo, ...)
  const char* name;            // the file it was made from, e.g. "background_239.png"
  const unsigned char* data;   // the PNG bytes
  std::size_t size;
};

// Every embedded picture, in ascending order of id.
std::span<const EmbeddedResource> EmbeddedResources();

}  // namespace vx::resources
