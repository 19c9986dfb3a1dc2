#pragma once

#include <cstdint>

namespace vx {

constexpr int kPathLength = 260;  // names and paths: zero-terminated, at most 259 characters

// A colour as three 16-bit channel words (0..65535).
struct Colour {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;

  friend bool operator==(const Colour&, const Colour&) = default;
};

// The render targets of one render pass.
enum RenderTarget : int32_t {
  kTargetHostImage = 0,  // final render into the host's image
  kTargetPreview = 1,    // the dialog's 8-bit planar preview buffer
  kTargetOffscreen = 2,  // the workspace's offscreen ImagePyramid
};

// The filter's parameter block, kept in the host's parameters handle. Members follow the
// record's declared order. Extra colours and extra values are numbered 1..4 and 1..18 as in
// settings files; index 0 of those arrays is unused so that extraValue[5] is "extra value 5".
struct Settings {
  uint8_t livePreviewAllowed = 0;
  float direction1[3] = {};
  float direction2[3] = {};
  int32_t glueMode = 0;

  // Run state: set by the render driver and the dialog, never saved.
  int32_t previewScale = 1;
  int32_t renderTarget = kTargetHostImage;
  int32_t progressPasses = 1;
  int32_t progressPass = -1;
  int32_t dialogZoomState = 0;
  int32_t viewOriginX = 0;
  int32_t viewOriginY = 0;

  int32_t randomSeed = 0;
  Colour colourA1, colourA2;
  Colour colourB2, colourB1;
  Colour extraColour[5];
  int32_t extraValue[19] = {};

  int32_t a = 0;  // the value labelled "A": amount of the rear cloud
  int32_t density = 0;
  int32_t brightness = 0;
  int32_t nebulaScale = 0;
  int32_t texture = 0;
  int32_t contrast = 0;
  int32_t starScale = 0;
  int32_t fibrousness = 0;
  int32_t depth = 0;
  int32_t opacity = 0;
  int32_t b = 0;  // the value labelled "B": amount of the front cloud
  int32_t color = 0;  // amount of colour in the stars

  char folders[3][kPathLength] = {};
  int32_t dialogFlags = 0;
  char settingsName[kPathLength] = {};
};

// Which remembered folder serves which file dialog.
enum FolderSlot { kFolderSettings = 0, kFolderExport = 1, kFolderCatalogue = 2 };

// Runtime pseudo-random draws over the platform generator (0..32767).
// Every value from lo to hi is possible when hi - lo < 2048.
int32_t DrawRanged(int32_t lo, int32_t hi);

void RandomiseColours(Settings& s);
void RandomiseSeed(Settings& s);
void Dice(Settings& s);

// Copies text into a fixed 260-byte name, cut to fit and always terminated.
void SetName(char (&dst)[kPathLength], const char* text);

}  // namespace vx
