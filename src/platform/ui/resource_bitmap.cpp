// The pictures of the program's resources, decoded once from the embedded PNG files.
#include <map>

#include "platform/ui/png_codec.h"
#include "platform/ui/ui.h"

#include "resources/embedded.h"

namespace vx::ui {

const Bitmap& ResourceBitmap(int id) {
  static std::map<int, Bitmap> decoded;
  static const Bitmap empty;
  auto found = decoded.find(id);
  if (found != decoded.end()) return found->second;
  for (const resources::EmbeddedResource& resource : resources::EmbeddedResources()) {
    if (resource.id == id) return decoded.emplace(id, DecodePng(resource.data, resource.size)).first->second;
  }
  return empty;
}

}  // namespace vx::ui
