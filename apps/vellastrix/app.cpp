#include "app.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "command_line.h"
#include "filter_host.h"
#include "host_window.h"
#include "image_io.h"
#include "module_loader.h"
#include "scripting.h"

namespace vx::app {

namespace {

constexpr const char* kVersion = "0.1";

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
  gInterrupted = 1;
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the program at once
}

int Fail(int code, const std::string& subject, const std::string& reason) {
  std::fprintf(stderr, "vellastrix: %s: %s\n", subject.c_str(), reason.c_str());
  return code;
}

// Progress on standard error: a one-line bar redrawn in place on a terminal; elsewhere (a log,
// a pipe) nothing, or with --progress a line at every tenth.
class ProgressBar {
 public:
  enum class Style { kNone, kBar, kLines };
  explicit ProgressBar(Style style) : style_(style) {}
  ~ProgressBar() { End(); }
  void Update(int32_t done, int32_t total) {
    if (style_ == Style::kNone || total <= 0) return;
    const int percent = static_cast<int>(std::clamp<int64_t>(int64_t{done} * 100 / total, 0, 100));
    // The bar never runs backwards: the filter's first report (2 of 100) can stand above the
    // first tile's share of the whole.
    if (percent <= last_) return;
    last_ = percent;
    if (style_ == Style::kLines) {
      if (percent / 10 > lastTenth_) {
        lastTenth_ = percent / 10;
        std::fprintf(stderr, "vellastrix: %d%%\n", lastTenth_ * 10);
        std::fflush(stderr);
      }
      return;
    }
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\rvellastrix [%s] %3d%%", bar, percent);
    std::fflush(stderr);
    drawn_ = true;
  }
  void End() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  Style style_;
  bool drawn_ = false;
  int last_ = -1;
  int lastTenth_ = 0;
};

std::string ModuleTitle(const FilterHost& host) {
  const PropertyList* p = host.Properties();
  if (p == nullptr) return "a filter without a property list";
  std::string name = p->name ? p->name : "";
  while (!name.empty() && name.back() == '.') name.pop_back();  // the menu's "..."
  return "\"" + name + "\" (category \"" + (p->category ? p->category : "") + "\")";
}

void PrintHelp(const FilterHost* host, const std::string& modulePath) {
  std::printf(
      "Usage:\n"
      "  vellastrix apply INPUT OUTPUT [options]\n"
      "  vellastrix apply --canvas WxH[:#RRGGBB] OUTPUT [options]\n"
      "  vellastrix demo [OUTPUT] [options]   factory settings on a %dx%d canvas (default %s)\n"
      "  vellastrix page presets FOLDER PAGE.html   a web page of the presets in FOLDER\n"
      "  vellastrix page dots PAGE.html       a web page of the memory dots, rendered afresh\n"
      "  vellastrix about                     the filter's about box\n"
      "  vellastrix --help | --version\n"
      "\n"
      "Images: PNG (grey or RGB, with or without alpha, 8 or 16 bits), JPEG (8-bit grey or\n"
      "RGB), TIFF (8, 16 or 32-bit float). OUTPUT's extension picks its format; float stays\n"
      "float, so a 32-bit image is written as .tif. OUTPUT is written only when the run\n"
      "succeeds, and never half-written.\n"
      "\n"
      "Options:\n"
      "  --canvas WxH[:#RRGGBB]  filter a new 8-bit RGB canvas of one colour (default black)\n"
      "  --mask FILE        8-bit grey image of the same size: the selection; the filter\n"
      "                     rectangle is its bounding box, and pixels where it is 0 are kept\n"
      "  --rect T,L,B,R     the filter rectangle (bottom and right exclusive); pixels outside\n"
      "                     it are kept\n"
      "  --transparency protected|editable\n"
      "                     whether the filter may change the alpha channel (default editable)\n"
      "  --set KEY=VALUE    a filter parameter by key ('0008') or name (density, random-seed,\n"
      "                     \"color A1 red\"); a colour also whole (\"color A1=#e3dc1b\"); glue\n"
      "                     by name or number 1 to 69. Repeatable.\n"
      "  --play FILE        play the parameters of an action file (JSON)\n"
      "  --record FILE      write the parameters of this run as an action file\n"
      "  --export-psd FILE  also write the run's result as a layered PSD document\n"
      "  --no-browser       do not open the pages in the browser (also VELLASTRIX_NO_BROWSER=1)\n"
      "                     Without --set and --play the run repeats the last filter: the\n"
      "                     filter uses the settings of its previous run.\n"
      "  --threads N        at most N worker threads (sets VELLASTRIX_THREADS)\n"
      "  --quiet            no progress bar\n"
      "  --dialog           open the filter's dialog in a window (needs a display)\n"
      "  --ui-script FILE   run the dialog without a display, playing the user actions of\n"
      "                     FILE (implies --dialog; the README lists the words)\n"
      "  --host-colour-picker  offer the host's own colour picker to the filter\n"
      "  --module PATH      the filter module (default: libvellastrix_filter.so beside the\n"
      "                     program, then the build tree)\n"
      "  --coordinates 16|32  offer 32-bit coordinates (default) or only 16-bit ones\n"
      "  --host-signature XXXX  the four-character host signature the filter sees\n"
      "  --no-sampling      a host that cannot deliver reduced samples (the preview cannot zoom)\n"
      "\n"
      "Ctrl-C cancels a run. Exit status: 0 success, 1 the filter reported an error or was\n"
      "cancelled, 2 bad arguments or unreadable input.\n",
      kDemoWidth, kDemoHeight, kDemoOutput);
  if (host == nullptr) {
    std::printf("\nFilter module: not found (%s)\n", modulePath.c_str());
    return;
  }
  std::printf("\nFilter module: %s, %s\n", ModuleTitle(*host).c_str(), modulePath.c_str());
  if (const Terminology* t = host->ScriptingTerms(); t != nullptr && t->parameterCount > 0) {
    std::printf("Parameters (key, name):\n");
    for (int32_t i = 0; i < t->parameterCount; ++i) {
      std::printf("  %s  %s\n", KeyText(t->parameters[i].key).c_str(), t->parameters[i].name);
    }
    for (int32_t e = 0; e < t->enumerationCount; ++e) {
      const TerminologyEnumeration& list = t->enumerations[e];
      std::string owner = KeyText(list.type);
      for (int32_t i = 0; i < t->parameterCount; ++i) {
        if (t->parameters[i].type == list.type) owner = t->parameters[i].name;
      }
      std::printf("Values of %s by name (or a number):", owner.c_str());
      size_t column = 80;
      for (int32_t i = 0; i < list.count; ++i) {
        const std::string item = std::string(list.entries[i].name) + (i + 1 < list.count ? "," : "");
        if (column + item.size() + 1 > 78) {
          std::printf("\n ");
          column = 1;
        }
        std::printf(" %s", item.c_str());
        column += item.size() + 1;
      }
      std::printf("\n");
    }
  }
}

// Builds the descriptor to play from --play and --set; "" or the message to print.
std::string BuildDescriptor(const CommandLine& line, const FilterHost& host, Descriptor& out) {
  const Terminology* terms = host.ScriptingTerms();
  if (line.play.empty() && line.settings.empty()) return {};
  if (terms == nullptr) return "--set/--play: the filter module publishes no scripting terminology";
  if (!line.play.empty()) {
    if (std::string why = ReadActionFile(*terms, line.play, out, host.GlueCatalogue()); !why.empty()) {
      return line.play + ": " + why;
    }
  }
  for (const std::string& setting : line.settings) {
    if (std::string why = ApplySetting(*terms, setting, out, host.GlueCatalogue()); !why.empty()) return why;
  }
  return {};
}

std::string CheckOutputFolder(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return "the folder " + folder.string() + " does not exist";
  if (access(folder.c_str(), W_OK) != 0) return "the folder " + folder.string() + " is not writable";
  if (std::filesystem::is_directory(path, ec)) return "it is a folder";
  return {};
}

std::string ResultMeaning(OSErr code) {
  switch (code) {
    case userCanceledErr: return "cancelled";
    case memFullErr: return "out of memory";
    case filterBadParameters: return "bad parameters";
    default: return code > 0 ? "the filter refused to run" : "error";
  }
}

// The batch job a command line names: the PSD export of apply, or the page of page.
struct BatchRequest {
  int32_t job = batchJobNone;
  std::string path, folder;
};

BatchRequest BatchRequestOf(const CommandLine& line) {
  if (line.command == Command::kPage) return {line.pageJob, line.pagePath, line.pageFolder};
  if (!line.exportPsd.empty()) return {batchJobExportPsd, line.exportPsd, {}};
  return {};
}

std::string CheckBatchRequest(const BatchRequest& request, const LoadedModule& module) {
  if (module.batch == nullptr) return "the filter module offers no PSD export or pages";
  if (request.job == batchJobPresetsPage) {
    std::error_code ec;
    if (!std::filesystem::is_directory(request.folder, ec)) return request.folder + ": not a folder";
  }
  if (std::string why = CheckOutputFolder(request.path); !why.empty()) {
    return request.path + ": " + why;
  }
  return {};
}

int Apply(const CommandLine& line, LoadedModule& module, DialogWindow& dialog) {
  FilterHost host(module.entry);
  // A page run filters the canvas only to reach the filter; its image is not written.
  const bool writesOutput = line.command != Command::kPage;
  const BatchRequest batch = BatchRequestOf(line);
  const std::string inputName = line.canvas ? "--canvas" : line.input;
  Image image;
  if (line.canvas) {
    const Canvas& c = *line.canvas;
    image = MakeCanvas(c.width, c.height, c.red, c.green, c.blue);
    if (image.bytes.empty()) return Fail(kExitBadInput, "--canvas", "the canvas is too large");
  } else if (std::string why = ReadImage(line.input, image); !why.empty()) {
    return Fail(kExitBadInput, line.input, why);
  }
  if (line.autoOrient) {
    if (std::string why = Reorient(image); !why.empty()) return Fail(kExitBadInput, line.input, why);
  }
  // The document's colour profile is the host's profile for the filter (its PSD export keeps it).
  if (!image.metadata.icc.empty()) host.SetIccProfile(image.metadata.icc);
  WriteOptions writing;
  writing.kind = line.format;
  writing.quality = line.quality;
  writing.compression = line.compression;
  writing.depth = line.depth;
  writing.strip = line.strip;
  writing.note = [&line](const std::string& text) {
    if (!line.quiet) std::fprintf(stderr, "vellastrix: %s: %s\n", line.output.c_str(), text.c_str());
  };
  Image mask;
  if (!line.mask.empty()) {
    if (std::string why = ReadImage(line.mask, mask); !why.empty()) {
      return Fail(kExitBadInput, line.mask, why);
    }
    if (mask.depth != 8 || mask.channels != 1) {
      return Fail(kExitBadInput, line.mask, "the mask must be an 8-bit grey image without alpha");
    }
    if (mask.width != image.width || mask.height != image.height) {
      return Fail(kExitBadInput, line.mask,
                  "the mask is " + std::to_string(mask.width) + "x" + std::to_string(mask.height) +
                      " but the image is " + std::to_string(image.width) + "x" +
                      std::to_string(image.height));
    }
  }
  if (line.rect) {
    const VRect& r = *line.rect;
    if (r.top < 0 || r.left < 0 || r.bottom > image.height || r.right > image.width) {
      return Fail(kExitBadInput, "--rect",
                  "the rectangle is not inside the " + std::to_string(image.width) + "x" +
                      std::to_string(image.height) + " image");
    }
  }
  if (writesOutput) {
    if (std::string why = CheckWritable(line.output, image, writing); !why.empty()) {
      return Fail(kExitBadInput, line.output, why);
    }
    if (std::string why = CheckOutputPath(line.output); !why.empty()) {
      return Fail(kExitBadInput, line.output, why);
    }
  }
  if (batch.job != batchJobNone) {
    if (std::string why = CheckBatchRequest(batch, module); !why.empty()) {
      std::fprintf(stderr, "vellastrix: %s\n", why.c_str());
      return kExitBadInput;
    }
  }
  if (!line.record.empty()) {
    // The recording must not take the place of a picture.
    const std::pair<const std::string*, const char*> pictures[] = {
        {&line.input, "INPUT"}, {&line.output, "OUTPUT"}, {&line.mask, "the mask"}};
    for (const auto& [picture, what] : pictures) {
      const bool standardInput = *picture == "-" && picture != &line.output;
      if (!picture->empty() && !standardInput && (writesOutput || picture != &line.output) &&
          SameFile(line.record, *picture)) {
        return Fail(kExitBadInput, "--record " + line.record, std::string("names ") + what + "; give another file");
      }
    }
    if (std::string why = CheckOutputPath(line.record); !why.empty()) {
      return Fail(kExitBadInput, line.record, why);
    }
  }

  RunOptions options;
  options.openDialog = line.dialog;
  options.window = dialog.Window();
  options.hostColourPicker = line.hostColourPicker;
  options.samplingSupport = line.samplingSupport;
  options.filterRect = line.rect;
  options.mask = line.mask.empty() ? nullptr : &mask;
  options.protectTransparency = line.protectTransparency;
  options.offer32BitCoordinates = line.offer32BitCoordinates;
  options.hostSignature = line.hostSignature;
  const bool demo = line.command == Command::kDemo;
  if (demo || !line.settings.empty() || !line.play.empty()) {
    Descriptor descriptor;  // the demo plays no values: the filter's factory settings
    if (std::string why = BuildDescriptor(line, host, descriptor); !why.empty()) {
      std::fprintf(stderr, "vellastrix: %s\n", why.c_str());
      return kExitBadInput;
    }
    options.play = descriptor;
    options.playInfo = line.dialog ? plugInDialogDisplay : plugInDialogSilent;
  }
  if (std::string why = host.CheckImage(image, options); !why.empty()) {
    return Fail(kExitBadInput, inputName, why);
  }

  if (line.threads) setenv("VELLASTRIX_THREADS", std::to_string(*line.threads).c_str(), 1);
  const bool terminal = isatty(STDERR_FILENO) != 0;
  ProgressBar bar(line.quiet                 ? ProgressBar::Style::kNone
                  : terminal                 ? ProgressBar::Style::kBar
                  : line.progressLines       ? ProgressBar::Style::kLines
                                             : ProgressBar::Style::kNone);
  options.progress = [&bar](int32_t done, int32_t total) { bar.Update(done, total); };
  gInterrupted = 0;
  options.abort = [] { return gInterrupted != 0; };
  std::signal(SIGINT, OnInterrupt);

  const bool nothingSelected = options.mask != nullptr && !line.rect && IsEmpty(MaskBounds(mask));
  RunReport report;
  if (nothingSelected) {
    if (!line.quiet) std::fprintf(stderr, "vellastrix: %s: the mask selects nothing\n", line.mask.c_str());
  } else {
    if (batch.job != batchJobNone) module.batch(batch.job, batch.path.c_str(), batch.folder.c_str());
    report = host.Run(image, options);
  }
  if (report.result == noErr && report.refusal.empty()) bar.Update(1, 1);
  bar.End();
  std::signal(SIGINT, SIG_DFL);
  if (!report.refusal.empty()) return Fail(kExitBadInput, inputName, report.refusal);
  // A mistake in the dialog script fails the run, whatever the dialog ended with.
  if (std::string why = dialog.ScriptError(); !why.empty()) {
    std::fprintf(stderr, "vellastrix: %s; %s was not written\n", why.c_str(), line.output.c_str());
    return kExitBadInput;
  }
  if (report.result != noErr) {
    std::fprintf(stderr, "vellastrix: the filter stopped with code %d (%s); %s was not written\n",
                 report.result, ResultMeaning(report.result).c_str(), line.output.c_str());
    return kExitFilterFailed;
  }
  // A PSD or page that could not be made fails the run before OUTPUT is written.
  if (batch.job != batchJobNone && module.batchResult() != batchResultDone) {
    return Fail(kExitFilterFailed, batch.path,
                writesOutput ? "could not be written; " + line.output + " was not written"
                             : "could not be written");
  }
  if (!writesOutput) {
    std::printf("%s\n", batch.path.c_str());
    return kExitOk;
  }
  // A recording that cannot be made fails the run before OUTPUT is written.
  std::string recording;
  if (!line.record.empty()) {
    if (!report.recorded || host.ScriptingTerms() == nullptr) {
      return Fail(kExitFilterFailed, line.record,
                  "the filter recorded no parameters; " + line.output + " was not written");
    }
    recording = ActionFileText(*host.ScriptingTerms(), *report.recorded);
  }
  if (std::string why = WriteImage(line.output, image, writing); !why.empty()) {
    return Fail(kExitBadInput, line.output, why);
  }
  if (!line.record.empty()) {
    if (std::string why = WriteTextFile(line.record, recording); !why.empty()) {
      return Fail(kExitBadInput, line.record, why);
    }
  }
  if (demo && line.output != "-") std::printf("%s\n", line.output.c_str());
  return kExitOk;
}

}  // namespace

int RunApplication(const std::vector<std::string>& args) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, line, error)) {
    std::fprintf(stderr, "vellastrix: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (line.noBrowser) setenv("VELLASTRIX_NO_BROWSER", "1", 1);
  LoadedModule module;
  if (line.command == Command::kHelp || line.command == Command::kVersion) {
    const std::string why = FindModule(line.module, module);
    std::unique_ptr<FilterHost> host;
    if (why.empty()) host = std::make_unique<FilterHost>(module.entry);
    if (line.command == Command::kHelp) {
      PrintHelp(host.get(), why.empty() ? module.path : why);
    } else {
      std::printf("vellastrix %s\n", kVersion);
      if (host) {
        std::printf("filter: %s, %s\n", ModuleTitle(*host).c_str(), module.path.c_str());
      } else {
        std::printf("filter: not found (%s)\n", why.c_str());
      }
    }
    return kExitOk;
  }
  // The dialog's window, and its script, are settled before anything is read or rendered.
  DialogWindow dialog;
  if (!line.uiScript.empty()) {
    std::string script;
    if (std::string why = ReadScript(line.uiScript, script); !why.empty()) {
      return Fail(kExitBadInput, line.uiScript, why);
    }
    dialog.UseScript(std::move(script), line.uiScript);
  } else if (line.dialog) {
    if (!DisplayAvailable()) {
      return Fail(kExitBadInput, "--dialog",
                  "no display to open the dialog on (DISPLAY is not set or cannot be opened); "
                  "--ui-script FILE runs it headless");
    }
    dialog.UseDesktop();
  }
  if (std::string why = FindModule(line.module, module); !why.empty()) {
    return Fail(kExitBadInput, line.module.empty() ? "filter module" : line.module, why);
  }
  if (line.command == Command::kAbout) {
    FilterHost host(module.entry);
    std::printf("%s\n", ModuleTitle(host).c_str());
    const OSErr result = host.About(dialog.Window());
    if (std::string why = dialog.ScriptError(); !why.empty()) {
      std::fprintf(stderr, "vellastrix: %s\n", why.c_str());
      return kExitBadInput;
    }
    return result == noErr ? kExitOk : kExitFilterFailed;
  }
  return Apply(line, module, dialog);
}

}  // namespace vx::app
