#include "help_text.h"

#include <sstream>
#include <vector>

#include "command_line.h"

namespace vx::app {

namespace {

struct CommandHelp {
  const char* name;
  const char* usage;  // lines separated by '\n', each without "vellastrix "
  const char* summary;
};

const CommandHelp kCommands[] = {
    {"apply",
     "apply INPUT OUTPUT [options]\n"
     "apply --canvas WxH[:#RRGGBB] OUTPUT [options]\n"
     "apply INPUT... -o FOLDER/ [options]",
     "Runs the filter over INPUT and writes OUTPUT. With -o, each INPUT is filtered in turn into "
     "FOLDER under its own name; for many files at once on many processors: "
     "printf '%s\\0' *.jpg | xargs -0 -P 4 -I{} vellastrix apply {} out/{} --quiet"},
    {"sky",
     "sky --projection cube|equirect|dome --size SIZE OUTPUT [--layout LAYOUT] [options]\n"
     "sky --projection tile|plane --size WxH OUTPUT [options]",
     "Renders the sky of the filter's settings around the viewer: the six faces of a cube (SIZE the "
     "face's side; six files when OUTPUT holds {face}, which becomes px nx py ny pz nz, or with "
     "--layout unity front back left right up down; else one image laid out by --layout), an equirectangular panorama (SIZE its width, the height half of "
     "it) or a 180-degree dome master (SIZE its side); one sky in every projection, with no seam. "
     "tile is a flat WxH picture of the plane's look that repeats seamlessly left-right and "
     "top-bottom. plane gives the picture of apply --canvas WxH. Settings as apply takes them."},
    {"demo", "demo [OUTPUT] [options]",
     "The factory settings on a 1280x720 black canvas (OUTPUT default vellastrix-demo.png)."},
    {"page",
     "page presets FOLDER PAGE.html [options]\n"
     "page dots PAGE.html [options]",
     "A web page of the presets in FOLDER, or of the memory dots rendered afresh."},
    {"about", "about", "Shows the filter's about box."},
    {"settings", "settings [--reset]",
     "Prints the cached settings that a plain run (without --set, --play and --dialog) repeats, as "
     "--set options; --reset forgets them, so that the next plain run starts from the factory "
     "settings."},
    {"help", "help [COMMAND] [--man]", "This help, or the help of one command; --man prints the manual page."},
};

struct OptionHelp {
  const char* names;     // "--quiet, -q"
  const char* value;     // "N", "" for none
  const char* text;      // what it does, its range and its default
  const char* commands;  // the commands that take it, space-separated
};

constexpr const char* kRuns = "apply sky demo page";

const OptionHelp kOptions[] = {
    {"--canvas", "WxH[:#RRGGBB]",
     "filter a new 8-bit RGB canvas of one colour instead of INPUT; sides 1 to 1048576, colour "
     "default #000000. To a TIFF, PNG or OpenEXR OUTPUT (not OpenEXR's piz; without --dialog or "
     "--export-psd) the canvas is never held whole: its rows are written band by band as they are rendered, in memory that does not "
     "grow with the height; an INPUT file is held whole in memory",
     "apply demo page"},
    {"--projection", "cube|equirect|dome|tile|plane", "the sky's projection; default cube", "sky"},
    {"--size", "SIZE",
     "cube: the face's side; equirect: the width (even; the height is half); dome: the side; tile "
     "and plane: WxH. 1 to 65536",
     "sky"},
    {"--layout", "cross|vcross|strip|grid3x2|grid2x3|godot|unity",
     "a cube in one image: the horizontal cross (4 x 3 faces, the default), the vertical cross "
     "(3 x 4, -Z turned below -Y), the six faces in a row in the order +X -X +Y -Y +Z -Z, or in "
     "grids of 3 x 2 or 2 x 3 in that order; these in OpenGL's frame and orientation (Y up, +X "
     "at the panorama's centre). godot: Godot's cube map import in its default arrangement 2x3, "
     "rows +X -X, +Y -Y, +Z -Z, OpenGL's faces (the panorama's centre at Godot's +X, to the right "
     "of an unturned camera). unity: a horizontal cross for Unity's cube map import, in Unity's "
     "left-handed frame (+Z forward at the panorama's centre, +X right, Y up), its faces "
     "unmirrored; with {face} in OUTPUT six files for the 6 Sided skybox named by its slots: "
     "front (+Z), back (-Z), left (+X, the viewer's right), right (-X, the viewer's left), up "
     "(+Y), down (-Y)",
     "sky"},
    {"--transparent", "",
     "no background: the light becomes the alpha channel (its brightest channel) and the colour "
     "the light divided by it, so that skies can be layered; the glue mode is not used",
     "sky"},
    {"--reference", "SIZE",
     "the size at which density, star scale and nebula scale mean what they mean on the plane; "
     "default --size. The same --reference gives the same sky at any --size",
     "sky"},
    {"--output, -o", "FOLDER/", "with many INPUTs: write each into FOLDER under its own name", "apply"},
    {"--mask", "FILE",
     "8-bit grey image of the same size: the selection; the filter rectangle is its bounding box, "
     "and pixels where it is 0 are kept",
     "apply"},
    {"--rect", "T,L,B,R", "the filter rectangle (bottom and right exclusive); default the whole image", "apply"},
    {"--transparency", "protected|editable",
     "whether the filter may change the alpha channel; default editable", "apply"},
    {"--set", "KEY=VALUE",
     "a filter parameter by key ('0008') or name (density, random-seed, \"color A1 red\"); "
     "integers as the filter takes them (the dialog shows 0 to 100), colour channels 0 to 255, a "
     "colour also whole (\"color A1=#e3dc1b\"), glue by name or number 1 to 69; repeatable, a "
     "later value wins. Without --set and --play the run repeats the last filter",
     kRuns},
    {"--play", "FILE", "play the parameters of an action file (JSON)", kRuns},
    {"--record", "FILE", "write the parameters of this run as an action file; - for standard output", "apply demo"},
    {"--strip", "", "write OUTPUT without the input's metadata (ICC profile, EXIF, XMP, IPTC, resolution, texts)",
     "apply"},
    {"--auto-orient", "",
     "turn the picture upright by its EXIF orientation before filtering (default: pixels as stored, "
     "the tag kept)",
     "apply"},
    {"--format", "png|jpeg|tiff|exr|webp",
     "OUTPUT's format; default from OUTPUT's extension, for - the input's format", "apply sky demo"},
    {"--quality", "N",
     "JPEG and WebP quality, 1 to 100; default 95 for JPEG, 90 for WebP; 100 makes a lossless WebP",
     "apply sky demo"},
    {"--compression", "NAME",
     "TIFF: deflate (default), none, lzw or packbits; PNG: deflate (default) or none; deflate:1 to "
     "deflate:9 for deflate at that level (default 6); OpenEXR: zip (default), none, piz or rle",
     "apply sky demo"},
    {"--depth", "8|16|32",
     "bits per channel of OUTPUT (32 is float); default the input's, 8 in JPEG and WebP, float in "
     "OpenEXR",
     "apply sky demo"},
    {"--export-psd", "FILE", "also write the run's result as a layered PSD document", "apply"},
    {"--no-browser", "", "do not open pages in the browser (also VELLASTRIX_NO_BROWSER=1)", "page"},
    {"--threads", "N", "at most N worker threads, 1 to 1024; default one per processor", kRuns},
    {"--quiet, -q", "", "no progress and no notes on standard error", kRuns},
    {"--progress", "",
     "when standard error is not a terminal, a line at every tenth of the run (a terminal gets a "
     "bar, anything else nothing by default)",
     kRuns},
    {"--dialog", "", "open the filter's dialog in a window (needs a display)", "apply demo"},
    {"--ui-script", "FILE",
     "run the dialog without a display, playing the user actions of FILE (implies --dialog)", "apply demo"},
    {"--host-colour-picker", "", "offer the host's own colour picker to the filter", "apply demo"},
    {"--no-sampling", "", "a host that cannot deliver reduced samples (the preview cannot zoom)", "apply demo"},
    {"--module", "PATH",
     "the filter module; default libvellastrix_filter.so beside the program, then the build tree",
     "apply sky demo page about settings help"},
    {"--coordinates", "16|32", "offer 32-bit coordinates (default 32) or only 16-bit ones", kRuns},
    {"--host-signature", "XXXX", "the four-character host signature the filter sees; default VXHP", kRuns},
    {"--reset", "", "forget the cached settings", "settings"},
    {"--man", "", "print the manual page", "help"},
    {"--help, -h", "", "this help", "apply sky demo page about settings help"},
    {"--version", "", "the program's and the filter's version", "help"},
};

constexpr const char* kImages =
    "Images: PNG (grey or RGB, with or without alpha, 8 or 16 bits), JPEG, TIFF (any layout, 8, 16 "
    "or 32-bit float), OpenEXR (float) and WebP. OUTPUT's extension or --format picks its format; "
    "- reads standard input or writes standard output. The ICC profile, EXIF, XMP, IPTC, "
    "resolution and texts of INPUT go to OUTPUT where its format holds them. OUTPUT is written "
    "only when the run succeeds and never half-written; a link is followed to the file it names.";

constexpr const char* kExit =
    "Ctrl-C cancels a run. Exit status: 0 success, 1 the filter reported an error or was cancelled, "
    "2 bad arguments or unreadable input, always with one line that names the file or option.";

bool Takes(const OptionHelp& o, std::string_view command) {
  if (command.empty()) return true;
  std::istringstream list(o.commands);
  std::string word;
  while (list >> word) {
    if (word == command) return true;
  }
  return false;
}

// Words of `text` in lines of at most `width` columns, each line after the first indented.
std::string Wrap(std::string_view text, size_t indent, size_t first, size_t width = 79) {
  std::istringstream words{std::string(text)};
  std::string out, word;
  size_t column = first;
  bool lineStart = true;
  while (words >> word) {
    if (!lineStart && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
  }
  return out;
}

std::string Roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

bool IsHelpTopic(std::string_view command) {
  for (const CommandHelp& c : kCommands) {
    if (command == c.name) return true;
  }
  return false;
}

std::string HelpText(std::string_view command, const std::string& filter) {
  std::string out = "Usage:\n";
  for (const CommandHelp& c : kCommands) {
    if (!command.empty() && command != c.name) continue;
    for (const std::string& line : Lines(c.usage)) out += "  vellastrix " + line + "\n";
  }
  if (command.empty()) out += "  vellastrix --help | --version\n";
  out += "\n";
  for (const CommandHelp& c : kCommands) {
    if (command == c.name) out += Wrap(c.summary, 0, 0) + "\n\n";
  }
  if (command.empty() || command == "apply") out += Wrap(kImages, 0, 0) + "\n\n";
  out += "Options:\n";
  for (const OptionHelp& o : kOptions) {
    if (!Takes(o, command)) continue;
    std::string head = "  " + std::string(o.names) + (o.value[0] ? " " + std::string(o.value) : "");
    constexpr size_t kColumn = 24;
    if (head.size() + 2 > kColumn) {
      out += head + "\n" + std::string(kColumn, ' ');
    } else {
      out += head + std::string(kColumn - head.size(), ' ');
    }
    out += Wrap(o.text, kColumn, kColumn) + "\n";
  }
  out += "\n" + Wrap(kExit, 0, 0) + "\n";
  if (!filter.empty()) out += "\n" + filter;
  return out;
}

std::string ManualPage(const std::string& filter) {
  std::string out = ".TH VELLASTRIX 1 \"\" \"vellastrix\" \"User Commands\"\n.SH NAME\n"
                    "vellastrix \\- makes stars and nebulae over images\n.SH SYNOPSIS\n";
  for (const CommandHelp& c : kCommands) {
    for (const std::string& line : Lines(c.usage)) out += ".B vellastrix\n" + Roff(line) + "\n.br\n";
  }
  out += ".SH DESCRIPTION\n" + Roff(kImages) + "\n.SH COMMANDS\n";
  for (const CommandHelp& c : kCommands) out += ".TP\n.B " + std::string(c.name) + "\n" + Roff(c.summary) + "\n";
  out += ".SH OPTIONS\n";
  for (const OptionHelp& o : kOptions) {
    out += ".TP\n\\fB" + Roff(o.names) + "\\fR" + (o.value[0] ? " \\fI" + Roff(o.value) + "\\fR" : "") + "\n" +
           Roff(o.text) + " (" + Roff(o.commands) + ")\n";
  }
  out += ".SH EXIT STATUS\n" + Roff(kExit) + "\n";
  if (!filter.empty()) out += ".SH FILTER\n.nf\n" + Roff(filter) + ".fi\n";
  out += ".SH ENVIRONMENT\n.TP\n.B VELLASTRIX_STATE_DIR\nthe folder of the cached settings, memory dots and "
         "undo files (default $XDG_STATE_HOME/vellastrix/ or ~/.local/state/vellastrix/)\n"
         ".TP\n.B VELLASTRIX_DEBUG\n1 writes the filter's debugger output to standard error\n";
  return out;
}

}  // namespace vx::app
