#pragma once

// The command line of the host program, parsed into one record. Parsing checks the form of
// every argument; files are opened later.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/filter_interface.h"

namespace vx::app {

enum class Command { kHelp, kVersion, kApply, kDemo, kAbout, kPage, kSettings, kSky };

struct Canvas {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t red = 0, green = 0, blue = 0;
};

struct CommandLine {
  Command command = Command::kHelp;
  std::string input;                // apply: the image to filter (empty with a canvas)
  std::optional<Canvas> canvas;
  std::string output;
  std::string mask;
  std::optional<VRect> rect;
  bool protectTransparency = false;
  std::optional<int32_t> threads;
  bool quiet = false;
  bool dialog = false;
  bool hostColourPicker = false;   // --host-colour-picker: offer the host's colour picker
  std::string module;
  bool offer32BitCoordinates = true;
  FourCC hostSignature = FourCCOf("VXHP");
  std::vector<std::string> settings;  // --set KEY=VALUE, in order
  std::string play;
  std::string record;
  std::string exportPsd;    // apply --export-psd: the PSD document of the run's settings
  int32_t pageJob = batchJobNone;  // page: batchJobPresetsPage or batchJobMemoryDotsPage
  std::string pageFolder;   // page presets: the folder of the settings files
  std::string pagePath;     // page: the page to write
  bool noBrowser = false;   // --no-browser: pages are not opened
  std::string uiScript;     // --ui-script: play the dialog headless from this script
  bool samplingSupport = true;  // --no-sampling: a host that delivers full-size samples only
  // Writing OUTPUT
  bool strip = false;        // --strip: no metadata in OUTPUT
  bool autoOrient = false;   // --auto-orient: turn the picture upright by its EXIF orientation first
  std::string format;        // --format: OUTPUT's kind ("png" ...), needed for "-" without an input kind
  int32_t quality = 0;       // --quality 1..100 (JPEG, WebP); 0: the format's default
  std::string compression;   // --compression (TIFF, OpenEXR)
  int32_t depth = 0;         // --depth 8|16|32; 0: the input's
  bool progressLines = false;  // --progress: a line per 10 % when standard error is no terminal
  // apply INPUT... -o FOLDER/: every input, each written into the folder under its own name
  std::vector<std::string> inputs;
  std::string outputFolder;
  std::string helpTopic;  // help COMMAND, COMMAND --help
  bool manualPage = false;  // help --man
  bool reset = false;       // settings --reset
  // sky
  std::string projection = "cube";  // --projection cube|equirect|dome|plane
  int32_t skySize = 0;              // --size: the face's side, the panorama's width, the dome's side
  std::string layout;               // --layout: a cube's layout in one image; empty: the cross
  int32_t reference = 0;            // --reference: the size the scale refers to; 0: --size
  bool transparent = false;         // --transparent: no background, the light as alpha
};

// The default canvas of `demo` and of --canvas without a colour.
constexpr int32_t kDemoWidth = 1280;
constexpr int32_t kDemoHeight = 720;
constexpr const char* kDemoOutput = "vellastrix-demo.png";

// Parses argv[1..]. On failure returns false and sets `error` to one line that names the
// option or argument and the reason.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// Parses "WxH" or "WxH:#RRGGBB".
bool ParseCanvas(const std::string& text, Canvas& canvas);
// Parses "#RRGGBB".
bool ParseHexColour(const std::string& text, uint8_t& red, uint8_t& green, uint8_t& blue);
// Parses a whole decimal number that fits in 32 bits.
bool ParseInt32(const std::string& text, int32_t& value);

}  // namespace vx::app
