#pragma once

// The pictures of `vellastrix sky`: which view of the sky goes where in which file (six cube
// faces as files or laid out in one image, a panorama, a dome master), and the filter's
// settings from the descriptor a run recorded.

#include <cstdint>
#include <string>
#include <vector>

#include "descriptor_store.h"
#include "core/settings.h"
#include "render/sky.h"

namespace vx::app {

// A view of the sky placed in a picture, turned by a half turn when `halfTurn`.
struct PlacedView {
  SkyView view;
  int32_t left = 0, top = 0;
  bool halfTurn = false;
};

struct SkyPicture {
  std::string path;
  int32_t width = 0, height = 0;
  std::vector<PlacedView> views;
};

// The cube's layouts in one image, by name, with how many faces across and down, and the frame
// of their faces; a layout that also names six files gives their names.
struct CubeLayout {
  const char* name;
  int32_t columns, rows;
  int32_t cell[kCubeFaces][2];  // the face's column and row, in the order +X -X +Y -Y +Z -Z
  int32_t halfTurnFace;         // a face drawn turned by a half turn, or -1
  CubeFrame frame = CubeFrame::kOpenGl;
  const char* const* fileNames = nullptr;  // what {face} in OUTPUT becomes, face by face
};
const std::vector<CubeLayout>& CubeLayouts();

// The pictures for a projection (cube, equirect, dome, tile) at a size (a tile's width, with
// `height`), laid out by `layout` (a cube whose OUTPUT holds "{face}" is six files, named as
// `layout` names them or px nx py ny pz nz); the reason when the request is not one.
std::string PlanSkyPictures(const std::string& projection, int32_t size, int32_t height, int32_t reference,
                            const std::string& layout, const std::string& output, std::vector<SkyPicture>& pictures);

// The parameters in a recorded descriptor over the factory settings.
Settings SettingsFromDescriptor(const Descriptor& descriptor);

}  // namespace vx::app
