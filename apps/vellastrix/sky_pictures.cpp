#include "sky_pictures.h"

#include "core/parameters.h"
#include "glue/catalogue.h"
#include "params/descriptor.h"

namespace vx::app {

namespace {

constexpr const char* kFaceNames[kCubeFaces] = {"px", "nx", "py", "ny", "pz", "nz"};
constexpr const char* kFaceField = "{face}";

}  // namespace

const std::vector<CubeLayout>& CubeLayouts() {
  static const std::vector<CubeLayout> layouts = {
      // The horizontal cross: -X +Z +X -Z across the middle, +Y above and -Y below +Z.
      {"cross", 4, 3, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}, -1},
      // The vertical cross: the same middle column with -Z below -Y, turned to continue it.
      {"vcross", 3, 4, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}}, 5},
      {"strip", 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, -1},
      {"grid3x2", 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, -1},
      {"grid2x3", 2, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, -1},
  };
  return layouts;
}

std::string PlanSkyPictures(const std::string& projection, int32_t size, int32_t height, int32_t reference,
                            const std::string& layout, const std::string& output, std::vector<SkyPicture>& pictures) {
  pictures.clear();
  SkyView view;
  view.width = size;
  view.height = size;
  view.reference = reference;
  if (projection == "tile") {
    if (size > 65536 || height > 65536) return "--size: a tile's sides are 1 to 65536";
    if (!layout.empty()) return "--layout: only a cube is laid out";
    if (reference != 0) return "--reference: a tile is drawn at its own scale, as the plane is";
    view.projection = Projection::kTile;
    view.height = height;
    pictures.push_back({output, size, height, {{view}}});
    return {};
  }
  if (projection == "equirect") {
    if (size < 2 || size % 2 != 0) return "--size: an equirect panorama's width must be even";
    if (!layout.empty()) return "--layout: only a cube is laid out";
    view.projection = Projection::kEquirect;
    view.height = size / 2;
    pictures.push_back({output, size, size / 2, {{view}}});
    return {};
  }
  if (projection == "dome") {
    if (!layout.empty()) return "--layout: only a cube is laid out";
    view.projection = Projection::kDome;
    pictures.push_back({output, size, size, {{view}}});
    return {};
  }
  if (projection != "cube") return "--projection: '" + projection + "' is not cube, equirect, dome, tile or plane";
  view.projection = Projection::kCube;
  if (const size_t at = output.find(kFaceField); at != std::string::npos) {
    if (!layout.empty()) return "--layout: a cube written as six files ({face} in OUTPUT) is not laid out";
    for (int32_t face = 0; face < kCubeFaces; ++face) {
      std::string path = output;
      path.replace(at, std::string(kFaceField).size(), kFaceNames[face]);
      view.face = face;
      pictures.push_back({path, size, size, {{view}}});
    }
    return {};
  }
  const std::string name = layout.empty() ? "cross" : layout;
  for (const CubeLayout& l : CubeLayouts()) {
    if (name != l.name) continue;
    SkyPicture picture{output, l.columns * size, l.rows * size, {}};
    for (int32_t face = 0; face < kCubeFaces; ++face) {
      view.face = face;
      picture.views.push_back({view, l.cell[face][0] * size, l.cell[face][1] * size, face == l.halfTurnFace});
    }
    pictures.push_back(picture);
    return {};
  }
  return "--layout: '" + name + "' is not cross, vcross, strip, grid3x2 or grid2x3";
}

Settings SettingsFromDescriptor(const Descriptor& descriptor) {
  Settings s;
  SetFactoryDefaults(s);
  for (const DescriptorItem& item : descriptor) {
    const Parameter* p = FindParameter(item.key);
    if (p == nullptr) continue;
    switch (p->kind) {
      case ParameterKind::kInteger: s.*p->value = item.value; break;
      case ParameterKind::kChannel: s.*p->colour.*p->channel = ChannelFromDescriptor(item.value); break;
      case ParameterKind::kGlue: s.*p->value = GlueIdFromCode(kGlueType, static_cast<uint32_t>(item.value)).id; break;
    }
  }
  return s;
}

}  // namespace vx::app
