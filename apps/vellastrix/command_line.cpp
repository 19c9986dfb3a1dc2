#include "command_line.h"

#include <cerrno>
#include <cstdlib>

#include "image.h"
#include "help_text.h"
#include "image_io.h"
#include "scripting.h"

namespace vx::app {

namespace {

bool ParseRect(const std::string& text, VRect& rect) {
  int32_t v[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    const bool last = i == 3;
    if (last != (comma == std::string::npos)) return false;
    const std::string part = text.substr(start, last ? std::string::npos : comma - start);
    if (!ParseInt32(part, v[i])) return false;
    start = comma + 1;
  }
  rect = {v[0], v[1], v[2], v[3]};
  return true;
}

}  // namespace

bool ParseCanvas(const std::string& text, Canvas& canvas) {
  const size_t colon = text.find(':');
  const std::string size = text.substr(0, colon);
  const size_t x = size.find('x');
  if (x == std::string::npos) return false;
  int32_t w = 0, h = 0;
  if (!ParseInt32(size.substr(0, x), w) || !ParseInt32(size.substr(x + 1), h)) return false;
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
  Canvas c;
  c.width = w;
  c.height = h;
  if (colon != std::string::npos && !ParseHexColour(text.substr(colon + 1), c.red, c.green, c.blue)) {
    return false;
  }
  canvas = c;
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
  line = CommandLine{};
  std::vector<std::string> positional;
  bool sawCommand = false;
  std::string commandWord;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    // Takes the option's value from "--name=value" or the next argument.
    auto takeValue = [&](std::string& out) {
      if (hasInlineValue) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = arg + ": needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto noValue = [&] {
      if (!hasInlineValue) return true;
      error = arg + ": takes no value";
      return false;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      if (!noValue()) return false;
      line.command = Command::kHelp;
      line.helpTopic = commandWord == "help" ? "" : commandWord;
      return true;
    } else if (arg == "--version") {
      if (!noValue()) return false;
      line.command = Command::kVersion;
      return true;
    } else if (arg == "--canvas") {
      if (!takeValue(v)) return false;
      Canvas canvas;
      if (!ParseCanvas(v, canvas)) {
        error = "--canvas: '" + v + "' is not WxH or WxH:#RRGGBB";
        return false;
      }
      line.canvas = canvas;
    } else if (arg == "--mask") {
      if (!takeValue(line.mask)) return false;
    } else if (arg == "--rect") {
      if (!takeValue(v)) return false;
      VRect r;
      if (!ParseRect(v, r)) {
        error = "--rect: '" + v + "' is not TOP,LEFT,BOTTOM,RIGHT";
        return false;
      }
      if (r.bottom <= r.top || r.right <= r.left) {
        error = "--rect: '" + v + "' is empty (bottom and right are exclusive)";
        return false;
      }
      line.rect = r;
    } else if (arg == "--transparency") {
      if (!takeValue(v)) return false;
      if (v != "protected" && v != "editable") {
        error = "--transparency: '" + v + "' is not protected or editable";
        return false;
      }
      line.protectTransparency = v == "protected";
    } else if (arg == "--threads") {
      if (!takeValue(v)) return false;
      int32_t n = 0;
      if (!ParseInt32(v, n) || n < 1 || n > 1024) {
        error = "--threads: '" + v + "' is not a number from 1 to 1024";
        return false;
      }
      line.threads = n;
    } else if (arg == "--quiet" || arg == "-q") {
      if (!noValue()) return false;
      line.quiet = true;
    } else if (arg == "--output" || arg == "-o") {
      if (!takeValue(line.outputFolder)) return false;
    } else if (arg == "--man") {
      if (!noValue()) return false;
      line.manualPage = true;
    } else if (arg == "--reset") {
      if (!noValue()) return false;
      line.reset = true;
    } else if (arg == "--progress") {
      if (!noValue()) return false;
      line.progressLines = true;
    } else if (arg == "--strip") {
      if (!noValue()) return false;
      line.strip = true;
    } else if (arg == "--auto-orient") {
      if (!noValue()) return false;
      line.autoOrient = true;
    } else if (arg == "--format") {
      if (!takeValue(v)) return false;
      line.format = KindOf(v);
      if (line.format.empty()) {
        error = "--format: '" + v + "' is not png, jpeg, tiff, exr or webp";
        return false;
      }
    } else if (arg == "--quality") {
      if (!takeValue(v)) return false;
      if (!ParseInt32(v, line.quality) || line.quality < 1 || line.quality > 100) {
        error = "--quality: '" + v + "' is not a number from 1 to 100";
        return false;
      }
    } else if (arg == "--compression") {
      if (!takeValue(line.compression)) return false;
    } else if (arg == "--depth") {
      if (!takeValue(v)) return false;
      if (v != "8" && v != "16" && v != "32") {
        error = "--depth: '" + v + "' is not 8, 16 or 32";
        return false;
      }
      line.depth = std::stoi(v);
    } else if (arg == "--dialog") {
      if (!noValue()) return false;
      line.dialog = true;
    } else if (arg == "--host-colour-picker") {
      if (!noValue()) return false;
      line.hostColourPicker = true;
    } else if (arg == "--module") {
      if (!takeValue(line.module)) return false;
    } else if (arg == "--coordinates") {
      if (!takeValue(v)) return false;
      if (v != "16" && v != "32") {
        error = "--coordinates: '" + v + "' is not 16 or 32";
        return false;
      }
      line.offer32BitCoordinates = v == "32";
    } else if (arg == "--host-signature") {
      if (!takeValue(v)) return false;
      if (v.size() != 4) {
        error = "--host-signature: '" + v + "' is not four characters";
        return false;
      }
      line.hostSignature = KeyCode(v);
    } else if (arg == "--set") {
      if (!takeValue(v)) return false;
      if (v.find('=') == std::string::npos) {
        error = "--set: '" + v + "' is not KEY=VALUE";
        return false;
      }
      line.settings.push_back(v);
    } else if (arg == "--play") {
      if (!takeValue(line.play)) return false;
    } else if (arg == "--record") {
      if (!takeValue(line.record)) return false;
    } else if (arg == "--export-psd") {
      if (!takeValue(line.exportPsd)) return false;
    } else if (arg == "--ui-script") {
      if (!takeValue(line.uiScript)) return false;
      line.dialog = true;
    } else if (arg == "--no-sampling") {
      if (!noValue()) return false;
      line.samplingSupport = false;
    } else if (arg == "--projection") {
      if (!takeValue(line.projection)) return false;
    } else if (arg == "--size") {
      if (!takeValue(v)) return false;
      Canvas size;
      if (ParseCanvas(v, size) && v.find(':') == std::string::npos) {
        line.canvas = size;  // WxH: the plane's canvas
      } else if (!ParseInt32(v, line.skySize) || line.skySize < 1 || line.skySize > 65536) {
        error = "--size: '" + v + "' is not a number from 1 to 65536 or WxH";
        return false;
      }
    } else if (arg == "--transparent") {
      if (!noValue()) return false;
      line.transparent = true;
    } else if (arg == "--layout") {
      if (!takeValue(line.layout)) return false;
    } else if (arg == "--reference") {
      if (!takeValue(v)) return false;
      if (!ParseInt32(v, line.reference) || line.reference < 1 || line.reference > 65536) {
        error = "--reference: '" + v + "' is not a number from 1 to 65536";
        return false;
      }
    } else if (arg == "--no-browser") {
      if (!noValue()) return false;
      line.noBrowser = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = arg + ": unknown option (see vellastrix --help)";
      return false;
    } else if (!sawCommand) {
      sawCommand = true;
      commandWord = arg;
      if (arg == "apply") {
        line.command = Command::kApply;
      } else if (arg == "demo") {
        line.command = Command::kDemo;
      } else if (arg == "about") {
        line.command = Command::kAbout;
      } else if (arg == "help") {
        line.command = Command::kHelp;
      } else if (arg == "settings") {
        line.command = Command::kSettings;
      } else if (arg == "page") {
        line.command = Command::kPage;
      } else if (arg == "sky") {
        line.command = Command::kSky;
      } else {
        error = arg + ": unknown command (apply, sky, demo, page, about, settings or help)";
        return false;
      }
    } else {
      positional.push_back(arg);
    }
  }
  if (!sawCommand) {
    line.command = Command::kHelp;
    return true;
  }
  switch (line.command) {
    case Command::kApply: {
      if (!line.outputFolder.empty()) {
        if (line.canvas || positional.empty()) {
          error = "apply -o " + line.outputFolder + ": needs one INPUT or more (and no --canvas)";
          return false;
        }
        line.inputs = positional;
        break;
      }
      const size_t wanted = line.canvas ? 1 : 2;
      if (positional.size() != wanted) {
        error = line.canvas ? "apply --canvas: needs exactly one OUTPUT"
                            : "apply: needs INPUT and OUTPUT (or --canvas WxH OUTPUT)";
        return false;
      }
      if (!line.canvas) line.input = positional[0];
      line.output = positional.back();
      break;
    }
    case Command::kDemo:
      if (positional.size() > 1) {
        error = "demo: takes at most one OUTPUT";
        return false;
      }
      line.output = positional.empty() ? kDemoOutput : positional[0];
      if (!line.canvas) line.canvas = Canvas{kDemoWidth, kDemoHeight, 0, 0, 0};
      break;
    case Command::kPage:
      if (!positional.empty() && positional[0] == "presets" && positional.size() == 3) {
        line.pageJob = batchJobPresetsPage;
        line.pageFolder = positional[1];
        line.pagePath = positional[2];
      } else if (!positional.empty() && positional[0] == "dots" && positional.size() == 2) {
        line.pageJob = batchJobMemoryDotsPage;
        line.pagePath = positional[1];
      } else {
        error = "page: needs presets FOLDER PAGE.html or dots PAGE.html";
        return false;
      }
      if (!line.canvas) line.canvas = Canvas{kDemoWidth, kDemoHeight, 0, 0, 0};
      break;
    case Command::kSky:
      if (positional.size() != 1) {
        error = "sky: needs exactly one OUTPUT";
        return false;
      }
      line.output = positional[0];
      if (line.projection == "plane" || line.projection == "tile") {
        if (!line.canvas) {
          error = "sky --projection " + line.projection + ": --size must be WxH";
          return false;
        }
      } else if (line.canvas || line.skySize == 0) {
        error = "sky --projection " + line.projection + ": --size must be one number";
        return false;
      }
      break;
    case Command::kHelp:
      if (positional.size() > 1 || (!positional.empty() && !IsHelpTopic(positional[0]))) {
        error = "help: '" + positional[0] + "' is not a command (apply, sky, demo, page, about, settings or help)";
        return false;
      }
      if (!positional.empty()) line.helpTopic = positional[0];
      break;
    default:
      if (!positional.empty()) {
        error = positional[0] + ": unexpected argument";
        return false;
      }
      break;
  }
  if (line.command != Command::kApply && !line.outputFolder.empty()) {
    error = "--output: only apply writes into a folder";
    return false;
  }
  return true;
}

}  // namespace vx::app
