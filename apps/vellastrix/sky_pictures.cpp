#include "sky_pictures.h"

#include "core/parameters.h"
#include "glue/catalogue.h"
#include "params/descriptor.h"

namespace vx::app {

namespace {

constexpr const char* kFaceNames[kCubeFaces] = {"px", "nx", "py", "ny", "pz", "nz"};
// Unity's six-sided skybox names its textures by slot: Left is +X and Right -X, although +X is
// the viewer's right in its frame; each file holds the view along its slot's axis.
constexpr const char* kUnityNames[kCubeFaces] = {"left", "right", "up", "down", "front", "back"};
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
      // Godot's cube map import in its default arrangement, 2 x 3: the importer cuts the image
      // row by row into +X -X +Y -Y +Z -Z, faces as OpenGL's (grid2x3 by another name).
      {"godot", 2, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, -1},
      // Unity's cube map import from a horizontal cross, in its left-handed frame with +Z (front)
      // where the panorama's centre looks: the cross's places, faces of the left-handed cube.
      {"unity", 4, 3, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}, -1, CubeFrame::kUnity, kUnityNames},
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
  const std::vector<CubeLayout>& layouts = CubeLayouts();
  const std::string name = layout.empty() ? "cross" : layout;
  const CubeLayout* l = nullptr;
  std::string names;
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (name == layouts[i].name) l = &layouts[i];
    names += (i == 0 ? "" : i + 1 == layouts.size() ? " or " : ", ") + std::string(layouts[i].name);
  }
  if (l == nullptr) return "--layout: '" + name + "' is not " + names;
  view.frame = l->frame;
  if (const size_t at = output.find(kFaceField); at != std::string::npos) {
    if (!layout.empty() && l->fileNames == nullptr) {
      return "--layout: a cube written as six files ({face} in OUTPUT) is not laid out; only unity names them";
    }
    for (int32_t face = 0; face < kCubeFaces; ++face) {
      std::string path = output;
      path.replace(at, std::string(kFaceField).size(), l->fileNames != nullptr ? l->fileNames[face] : kFaceNames[face]);
      view.face = face;
      pictures.push_back({path, size, size, {{view}}});
    }
    return {};
  }
  SkyPicture picture{output, l->columns * size, l->rows * size, {}};
  for (int32_t face = 0; face < kCubeFaces; ++face) {
    view.face = face;
    picture.views.push_back({view, l->cell[face][0] * size, l->cell[face][1] * size, face == l->halfTurnFace});
  }
  pictures.push_back(picture);
  return {};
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
