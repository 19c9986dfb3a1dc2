#pragma once

// The pinned pictures: a table of whole-program runs, each with the hash of the samples the
// Linux program writes (read back with libpng and libtiff directly, raw samples, no
// conversion), and the pictures they start from. The pinned test holds the program to them; the
// Windows program's test holds its runs of the same table to the same hashes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "raw_images.h"

namespace vx::test {

// A smooth picture with some detail at any channel count and depth; alpha (the last channel of
// 2 or 4) falls from opaque at the top to 1/4 at the bottom.
inline Raster Picture(int32_t w, int32_t h, int32_t channels, int32_t depth) {
  Raster r{w, h, channels, depth, {}};
  r.samples.resize(static_cast<size_t>(w) * h * channels * (depth / 8));
  uint8_t* p = r.samples.data();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        const bool alpha = (channels == 2 || channels == 4) && c == channels - 1;
        const double v = alpha ? 1.0 - 0.75 * y / h : 0.5 + 0.4 * std::sin(x * 0.05 + c) * std::cos(y * 0.07 - c);
        if (depth == 8) {
          *p++ = static_cast<uint8_t>(v * 255);
        } else if (depth == 16) {
          const uint16_t s = static_cast<uint16_t>(v * 65535);
          *p++ = static_cast<uint8_t>(s >> 8);  // PNG stores 16-bit samples big-endian
          *p++ = static_cast<uint8_t>(s);
        } else {
          const float f = static_cast<float>(v);
          std::memcpy(p, &f, 4);
          p += 4;
        }
      }
    }
  }
  return r;
}

// A selection: a soft disc.
inline Raster Mask(int32_t w, int32_t h) {
  Raster r{w, h, 1, 8, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double d = std::hypot(x - w * 0.5, y - h * 0.5) / (h * 0.4);
      r.samples[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(1.5 - d, 0.0, 1.0) * 255);
    }
  }
  return r;
}

enum class Input { Canvas, Rgb8, Grey8, Rgb16, Rgba8, GreyAlpha16, Float, Sky };

struct Pin {
  const char* name;
  Input input;
  std::vector<std::string> options;
  const char* output;  // file name; the extension picks the format
  uint64_t hash;
  const char* pattern = nullptr;  // the OUTPUT argument when it names six files ({face}), one of them `output`
};

const std::vector<std::string> kDiced = {
    "--set", "random seed=1234", "--set", "A=70", "--set", "B=25", "--set", "nebula scale=30",
    "--set", "texture=80", "--set", "fibrousness=65", "--set", "contrast=40", "--set", "opacity=20",
    "--set", "density=90", "--set", "brightness=75", "--set", "star scale=70", "--set", "depth=35",
    "--set", "color=60", "--set", "color A1=#ff7030", "--set", "color B2=#203080"};

inline std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Pin kPins[] = {
    {"factory canvas 520 x 260", Input::Canvas, {}, "out.png", 0xe1333021fe886955ull},
    {"factory rgb 8-bit", Input::Rgb8, {}, "out.png", 0x4d333933fa1f4746ull},
    {"factory grey", Input::Grey8, {}, "out.png", 0x70e9615bed3274daull},
    {"factory rgb 16-bit", Input::Rgb16, {}, "out.png", 0xa76e57d2d9716a41ull},
    {"factory rgba editable", Input::Rgba8, {}, "out.png", 0x1b6a380defd16e5bull},
    {"factory rgba protected", Input::Rgba8, {"--transparency", "protected"}, "out.png", 0x349474ad9cb6a05full},
    {"grey alpha 16-bit", Input::GreyAlpha16, {}, "out.png", 0x2d764b337e333ee9ull},
    {"factory float tiff", Input::Float, {}, "out.tif", 0x8f4961b1fc57f22cull},
    {"diced rgb 8-bit", Input::Rgb8, kDiced, "out.png", 0x6672dd71f37c6f60ull},
    {"diced rgb 8-bit, one thread", Input::Rgb8, With(kDiced, {"--threads", "1"}), "out.png", 0x6672dd71f37c6f60ull},
    {"diced float tiff", Input::Float, kDiced, "out.tif", 0xad6b3b62baaf0ec4ull},
    {"glue procedural + (per channel)", Input::Rgb8, {"--set", "glue=2"}, "out.png", 0x6109a75ef98dc250ull},
    {"glue multiply (per channel)", Input::Rgb16, {"--set", "glue=9"}, "out.png", 0xb3332725562665ebull},
    {"glue screen (per channel)", Input::Grey8, {"--set", "glue=10"}, "out.png", 0x898f8e45da2de009ull},
    {"glue color (colour model)", Input::Rgb8, {"--set", "glue=15"}, "out.png", 0x4387ac1963f0a44full},
    {"glue luminance (colour model)", Input::Rgb8, {"--set", "glue=16"}, "out.png", 0x5cedeadf9c3d44d7ull},
    {"glue lab opponents", Input::Rgb8, {"--set", "glue=54"}, "out.png", 0x10effc56388916f3ull},
    {"glue whole pixel", Input::Rgb8, {"--set", "glue=64"}, "out.png", 0xbcc618ee0365f855ull},
    {"glue starbright", Input::Rgb8, {"--set", "glue=63"}, "out.png", 0x31e3005a29e17453ull},
    {"mask", Input::Rgb8, {"--mask", "mask.png"}, "out.png", 0x992d4b1dfcb82461ull},
    {"mask and rectangle", Input::Rgb16, {"--mask", "mask.png", "--rect", "20,30,150,260"}, "out.png", 0xec87eb13d3c0154dull},
    {"rectangle", Input::Grey8, {"--rect", "10,5,120,200"}, "out.png", 0x2418978669b55f2bull},
    // The sky's projections (options after "sky OUTPUT"). The plane over a black canvas is the
    // factory picture over any image, as the factory glue mode covers it.
    {"sky plane", Input::Sky, {"--projection", "plane", "--size", "300x200"}, "out.png", 0x4d333933fa1f4746ull},
    {"sky equirect", Input::Sky, With(kDiced, {"--projection", "equirect", "--size", "384"}), "out.png", 0x57081d9fdb75e4c5ull},
    {"sky equirect float", Input::Sky, {"--projection", "equirect", "--size", "256", "--depth", "32"}, "out.tif", 0xdd6781a9174a38c2ull},
    {"sky cube cross", Input::Sky, With(kDiced, {"--projection", "cube", "--size", "64"}), "out.png", 0x579a302d357b4228ull},
    {"sky cube vcross 16-bit", Input::Sky, {"--projection", "cube", "--size", "48", "--layout", "vcross", "--depth", "16"},
     "out.png", 0xa02dd6d80b7fe3eeull},
    {"sky tile", Input::Sky, With(kDiced, {"--projection", "tile", "--size", "320x180"}), "out.png", 0x782abf97f3606f46ull},
    {"sky tile, one thread", Input::Sky, With(kDiced, {"--projection", "tile", "--size", "320x180", "--threads", "1"}),
     "out.png", 0x782abf97f3606f46ull},
    {"sky dome", Input::Sky, With(kDiced, {"--projection", "dome", "--size", "200", "--reference", "400"}), "out.png", 0x256e890f8d44b43bull},
    // The engine presets: Unity's left-handed faces in its cross and as its six-sided skybox's
    // files (the left one), and Godot's arrangement.
    {"sky cube unity", Input::Sky, With(kDiced, {"--projection", "cube", "--size", "48", "--layout", "unity"}), "out.png",
     0x34602be43457974dull},
    {"sky cube unity files", Input::Sky, {"--projection", "cube", "--size", "40", "--layout", "unity"}, "out-left.png",
     0xdd710ded76c686b8ull, "out-{face}.png"},
    {"sky cube godot", Input::Sky, With(kDiced, {"--projection", "cube", "--size", "40", "--layout", "godot"}), "out.png",
     0x67723b4f83ece3ffull},
};

// Writes the pin's input picture (300 x 200, or none for a canvas or sky) and the mask any run
// may name into `folder`, and gives the program's arguments for the run, with file names in
// that folder; false when a file could not be written.
inline bool PrepareRun(const Pin& pin, const std::string& folder, std::vector<std::string>& args) {
  const int32_t w = 300, h = 200;
  const std::string in = folder + "/in.png";
  bool written = true;
  args = {"apply"};
  switch (pin.input) {
    case Input::Canvas: args = {"apply", "--canvas", "520x260:#203040"}; break;
    case Input::Rgb8: written = WritePng(in, Picture(w, h, 3, 8)); break;
    case Input::Grey8: written = WritePng(in, Picture(w, h, 1, 8)); break;
    case Input::Rgb16: written = WritePng(in, Picture(w, h, 3, 16)); break;
    case Input::Rgba8: written = WritePng(in, Picture(w, h, 4, 8)); break;
    case Input::GreyAlpha16: written = WritePng(in, Picture(w, h, 2, 16)); break;
#ifdef VX_RAW_TIFF
    case Input::Float: written = WriteFloatTiff(folder + "/in.tif", Picture(w, h, 3, 32)); break;
#else
    case Input::Float: return false;
#endif
    case Input::Sky: args = {"sky"}; break;
  }
  if (pin.input == Input::Float) args.push_back("in.tif");
  else if (pin.input != Input::Canvas && pin.input != Input::Sky) args.push_back("in.png");
  args.push_back(pin.pattern != nullptr ? pin.pattern : pin.output);
  args.push_back("--quiet");
  args = With(args, pin.options);
  return written && WritePng(folder + "/mask.png", Mask(w, h));
}

}  // namespace vx::test
