#include "app.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "command_line.h"
#include "documents/catalogue.h"
#include "filter_host.h"
#include "host_window.h"
#include "help_text.h"
#include "image_io.h"
#include "image_kinds.h"
#include "image_limits.h"
#include "image_module.h"
#include "state_access.h"
#include "module_loader.h"
#include "pixel_store.h"
#include "platform/file.h"
#include "scripting.h"
#include "sky_pictures.h"
#include "tiff_writer.h"
#include "render/sky.h"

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
// A run whose rows are written as they are made tells the rows written and the time left.
class ProgressBar {
 public:
  enum class Style { kNone, kBar, kLines };
  explicit ProgressBar(Style style) : style_(style), start_(std::chrono::steady_clock::now()) {}
  ~ProgressBar() { End(); }
  void Update(int32_t done, int32_t total) {
    if (style_ == Style::kNone || total <= 0) return;
    Draw(static_cast<int>(std::clamp<int64_t>(int64_t{done} * 100 / total, 0, 100)), "");
  }
  // Rows written of all; redrawn at most once a second but for the last.
  void Rows(int32_t done, int32_t total) {
    if (style_ == Style::kNone || total <= 0 || done <= 0) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (done < total && elapsed < lastRowsDrawn_ + 1.0) return;
    lastRowsDrawn_ = elapsed;
    const int percent = static_cast<int>(std::clamp<int64_t>(int64_t{done} * 100 / total, 0, 100));
    const auto left = static_cast<int64_t>(elapsed * (total - done) / done + 0.5);
    char text[96];
    if (left >= 3600) {
      std::snprintf(text, sizeof text, ", %d of %d rows, %lld:%02lld:%02lld left", done, total,
                    static_cast<long long>(left / 3600), static_cast<long long>(left / 60 % 60),
                    static_cast<long long>(left % 60));
    } else {
      std::snprintf(text, sizeof text, ", %d of %d rows, %lld:%02lld left", done, total,
                    static_cast<long long>(left / 60), static_cast<long long>(left % 60));
    }
    Draw(percent, text, true);
  }
  void Draw(int percent, const char* detail, bool always = false) {
    // The bar never runs backwards: the filter's first report (2 of 100) can stand above the
    // first tile's share of the whole.
    if (percent < last_ || (percent == last_ && !always)) return;
    last_ = percent;
    if (style_ == Style::kLines) {
      if (percent / 10 > lastTenth_) {
        lastTenth_ = percent / 10;
        std::fprintf(stderr, "vellastrix: %d%%%s\n", lastTenth_ * 10, detail);
        std::fflush(stderr);
      }
      return;
    }
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    // The line is cleared to its end: the time left can grow shorter.
    std::fprintf(stderr, "\rvellastrix [%s] %3d%%%s%s", bar, percent, detail, *detail != '\0' ? "\x1b[K" : "");
    std::fflush(stderr);
    drawn_ = true;
  }
  void End() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  Style style_;
  std::chrono::steady_clock::time_point start_;
  double lastRowsDrawn_ = -1.0;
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

// What --help says about the filter module: its name, parameters and glue names.
std::string FilterHelp(const FilterHost* host, const std::string& modulePath) {
  if (host == nullptr) return "Filter module: not found (" + modulePath + ")\n";
  std::string out = "Filter module: " + ModuleTitle(*host) + ", " + modulePath + "\n";
  const Terminology* t = host->ScriptingTerms();
  if (t == nullptr || t->parameterCount == 0) return out;
  out += "Parameters (key, name):\n";
  for (int32_t i = 0; i < t->parameterCount; ++i) {
    out += "  " + KeyText(t->parameters[i].key) + "  " + t->parameters[i].name + "\n";
  }
  for (int32_t e = 0; e < t->enumerationCount; ++e) {
    const TerminologyEnumeration& list = t->enumerations[e];
    std::string owner = KeyText(list.type);
    for (int32_t i = 0; i < t->parameterCount; ++i) {
      if (t->parameters[i].type == list.type) owner = t->parameters[i].name;
    }
    // The scripting names, then the menu names of the catalogue that differ from them.
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.count; ++i) names.emplace_back(list.entries[i].name);
    if (const TerminologyEnumeration* all = host->GlueCatalogue(); all != nullptr && all->type == list.type) {
      for (int32_t i = 0; i < all->count; ++i) {
        if (std::find(names.begin(), names.end(), all->entries[i].name) == names.end()) {
          names.emplace_back(all->entries[i].name);
        }
      }
    }
    out += "Values of " + owner + " by name (or a number):";
    size_t column = 80;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string item = names[i] + (i + 1 < names.size() ? "," : "");
      if (column + item.size() + 1 > 78) {
        out += "\n ";
        column = 1;
      }
      out += " " + item;
      column += item.size() + 1;
    }
    out += "\n";
  }
  return out;
}

// vellastrix settings: the cached settings a plain run repeats, as --set options.
int Settings(const CommandLine& line, const FilterHost& host) {
  const std::string path = CachedSettingsFile();
  if (path.empty()) return Fail(kExitBadInput, "settings", "the state folder cannot be used");
  if (line.reset) {
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) return Fail(kExitBadInput, path, std::strerror(errno));
    return kExitOk;
  }
  const Terminology* terms = host.ScriptingTerms();
  if (terms == nullptr) return Fail(kExitBadInput, "settings", "the filter module publishes no terminology");
  std::vector<std::pair<std::string, std::string>> values;
  if (std::string why = CachedSettingsValues(*terms, values); !why.empty()) return Fail(kExitBadInput, path, why);
  if (values.empty()) {
    std::printf("# no cached settings: a plain run starts from the factory settings\n");
    return kExitOk;
  }
  for (const auto& [name, value] : values) std::printf("--set \"%s=%s\"\n", name.c_str(), value.c_str());
  return kExitOk;
}

// Builds the descriptor to play from --play and --set; "" or the message to print.
std::string BuildDescriptor(const CommandLine& line, const FilterHost& host, Descriptor& out) {
  return PlayedSettings(host.ScriptingTerms(), host.GlueCatalogue(), line.play, line.settings, out);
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
  if (request.path.empty()) {
    return std::string(request.job == batchJobExportPsd ? "--export-psd" : "PAGE") + ": the name is empty";
  }
  if (request.job == batchJobPresetsPage) {
    std::error_code ec;
    if (!std::filesystem::is_directory(request.folder, ec)) return request.folder + ": not a folder";
  }
  if (std::string why = CheckOutputFolder(request.path); !why.empty()) {
    return request.path + ": " + why;
  }
  return {};
}

// Why the image module cannot be had, waiting for its load; empty when it is there.
std::string ImageModuleProblem() {
  std::string why;
  return ImageModule(why) != nullptr ? "" : why;
}

// A state folder that cannot be used or written is worth a line: the run works, but nothing
// is kept.
void WarnIfNoStateFolder(const CommandLine& line) {
  if (line.quiet) return;
  const std::string problem = StateFolderProblem();
  if (problem.empty()) return;
  std::fprintf(stderr, "vellastrix: warning: the state folder (%s) %s; settings, memory dots and undo are not kept\n",
               StateFolderName().c_str(), problem.c_str());
}

// Whether OUTPUT is encoded whole in memory before it is written (WebP, whose encoder takes
// the whole picture); the other kinds are written as they are encoded.
bool OutputHeldWhole(const CommandLine& line, const Image& image) {
  WriteOptions options;
  options.kind = line.format;
  const FileKind* kind = line.command == Command::kPage ? nullptr : KindForOutput(line.output, image, options);
  return kind != nullptr && std::string_view(kind->name) == "webp";
}

// The writing options of OUTPUT, as the command line gives them.
WriteOptions WritingOptions(const CommandLine& line) {
  WriteOptions writing;
  writing.kind = line.format;
  writing.quality = line.quality;
  writing.compression = line.compression;
  writing.depth = line.depth;
  writing.strip = line.strip;
  writing.threads = line.threads.value_or(0);
  writing.note = [&line](const std::string& text) {
    if (!line.quiet) std::fprintf(stderr, "vellastrix: %s: %s\n", line.output.c_str(), text.c_str());
  };
  return writing;
}

// One run of apply, demo or page: what its steps read, check, render and write.
// The PSD document is written under a fresh name beside its file and takes the file's place
// only once the whole run has succeeded, so that a run that fails or is cancelled after the
// export leaves the old document. A device or FIFO is written in place at once.
class PendingDocument {
 public:
  PendingDocument() = default;
  PendingDocument(const PendingDocument&) = delete;
  PendingDocument& operator=(const PendingDocument&) = delete;
  ~PendingDocument() {
    if (!fresh_.empty()) unlink(fresh_.c_str());
  }
  // The name the document is written to.
  std::string Begin(const std::string& path) {
    os::WriteTarget target;
    // A name the module refuses (a read-only file) is handed over as it is, to be refused.
    if (!os::ResolveWriteTarget(path, &target).empty() || target.inPlace || os::IsReadOnly(target.path.c_str())) {
      return path;
    }
    target_ = target;
    fresh_ = os::FreshName(target.path);
    return fresh_;
  }
  // Puts the document in the file's place, with the file's mode; the reason when it cannot.
  std::string Commit() {
    if (fresh_.empty()) return {};
    if (target_.exists) chmod(fresh_.c_str(), target_.mode & 07777);
    const bool moved = std::rename(fresh_.c_str(), target_.path.c_str()) == 0;
    const std::string why = moved ? "" : std::string("cannot write: ") + std::strerror(errno);
    if (moved) fresh_.clear();
    return why;
  }

 private:
  os::WriteTarget target_;
  std::string fresh_;
};

struct ApplyRun {
  ApplyRun(const CommandLine& commandLine, LoadedModule& loaded, DialogWindow& window)
      : line(commandLine), module(loaded), dialog(window), host(loaded.entry),
        writesOutput(commandLine.command != Command::kPage), batch(BatchRequestOf(commandLine)),
        inputName(commandLine.canvas ? "--canvas" : commandLine.input), writing(WritingOptions(commandLine)) {}

  const CommandLine& line;
  LoadedModule& module;
  DialogWindow& dialog;
  FilterHost host;
  // A page run filters the canvas only to reach the filter; its image is not written.
  const bool writesOutput;
  const BatchRequest batch;
  const std::string inputName;
  WriteOptions writing;
  Image image, mask;  // a streamed canvas's image is its header only
  bool outputNeedsModule = false;
  RunOptions options;
  RunReport report;
  std::string recording;  // the text of --record
  PendingDocument psd;    // --export-psd's document until the run has succeeded
};

// A step's outcome: empty when the run goes on, else the exit code it ends with (its message
// printed).
using StepEnd = std::optional<int>;

StepEnd ReadMask(ApplyRun& run);

// What the render needs besides the picture, whatever its size: each worker's jobs in flight
// with their 130 x 130 tile buffers of four floats a pixel, and the module's noise tables and
// the program's own buffers, well within 64 MiB.
uint64_t RenderJobMemory(int32_t threads) {
  return uint64_t(3) * uint64_t(threads) * 130 * 130 * 16 + (uint64_t{64} << 20);
}

// Read: INPUT (or the canvas), within the memory the run can have, and the mask.
// The canvas a run filters. A page run's is never written, and the memory dots page shows
// pictures of 300 pixels on the canvas's longer side over its top-left part: a canvas of their
// size gives the same pictures without rendering and holding the whole of a large one.
Canvas RunCanvas(const CommandLine& line) {
  Canvas c = *line.canvas;
  const int64_t longer = std::max({c.width, c.height, 1});
  if (line.command != Command::kPage || longer <= kDotPictureSide) return c;
  c.width = static_cast<int32_t>(std::max<int64_t>(1, int64_t{c.width} * kDotPictureSide / longer));
  c.height = static_cast<int32_t>(std::max<int64_t>(1, int64_t{c.height} * kDotPictureSide / longer));
  return c;
}

StepEnd ReadPictures(ApplyRun& run) {
  const CommandLine& line = run.line;
  Image& image = run.image;
  if (line.canvas) {
    const Canvas c = RunCanvas(line);
    const uint64_t canvasBytes = uint64_t(std::max(c.width, 0)) * uint64_t(std::max(c.height, 0)) * 3;
    const std::string what = "the " + std::to_string(c.width) + "x" + std::to_string(c.height) + " canvas";
    const uint64_t needed = canvasBytes + RunMemory(c.width, c.height, 3, 8, OutputHeldWhole(line, image));
    if (std::string why = CheckMemory(what, needed, AvailableMemory()); !why.empty()) {
      return Fail(kExitBadInput, "--canvas", why);
    }
    image = MakeCanvas(c.width, c.height, c.red, c.green, c.blue);
    if (image.bytes.empty()) return Fail(kExitBadInput, "--canvas", "the canvas is too large");
  } else if (std::string problem = ImageModuleProblem(); !problem.empty()) {
    return Fail(kExitBadInput, "image module", problem);
  } else if (std::string why = ReadImage(line.input, image); !why.empty()) {
    return Fail(kExitBadInput, line.input, why);
  }
  if (!line.canvas) {  // a run that cannot have its memory is refused before anything is rendered
    const std::string what = "filtering the " + std::to_string(image.width) + "x" + std::to_string(image.height) + " image";
    const uint64_t needed =
        RunMemory(image.width, image.height, image.channels, image.depth, OutputHeldWhole(line, image));
    if (std::string why = CheckMemory(what, needed, AvailableMemory());
        !why.empty()) {
      return Fail(kExitBadInput, line.input, why);
    }
  }
  if (line.autoOrient) {
    if (std::string why = Reorient(image); !why.empty()) return Fail(kExitBadInput, line.input, why);
  }
  // The document's colour profile is the host's profile for the filter (its PSD export keeps it).
  if (!image.metadata.icc.empty()) run.host.SetIccProfile(image.metadata.icc);
  return ReadMask(run);
}

// The threads a run renders on, as the module counts them.
int32_t RenderThreads(const CommandLine& line) {
  const int32_t processors = static_cast<int32_t>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  return line.threads ? std::clamp(*line.threads, 1, processors) : processors;
}

// Read, for a canvas whose rows are written as they are made: the canvas is never held whole,
// so the run needs the bands being rendered and the strips being written, whatever its height.
StepEnd ReadCanvasHeader(ApplyRun& run) {
  const CommandLine& line = run.line;
  const Canvas& c = *line.canvas;
  run.image = Image{};
  run.image.width = c.width;
  run.image.height = c.height;
  run.image.channels = 3;
  run.image.depth = 8;
  const int32_t threads = RenderThreads(line);
  const std::string what = "the " + std::to_string(c.width) + "x" + std::to_string(c.height) + " canvas";
  const uint64_t needed = CanvasStoreMemory(c.width, threads) + RowWriterMemory(line.output, run.image, run.writing) +
                          RenderJobMemory(threads);
  if (std::string why = CheckMemory(what, needed, AvailableMemory()); !why.empty()) {
    return Fail(kExitBadInput, "--canvas", why);
  }
  return ReadMask(run);
}

// The mask, when there is one, read whole.
StepEnd ReadMask(ApplyRun& run) {
  const CommandLine& line = run.line;
  if (!line.mask.empty()) {
    if (std::string why = ImageModuleProblem(); !why.empty()) return Fail(kExitBadInput, "image module", why);
    if (std::string why = ReadImage(line.mask, run.mask); !why.empty()) {
      return Fail(kExitBadInput, line.mask, why);
    }
  }
  return {};
}

// The mask and the rectangle fit the image.
StepEnd CheckSelection(const ApplyRun& run) {
  const CommandLine& line = run.line;
  const Image& image = run.image;
  const Image& mask = run.mask;
  if (!line.mask.empty()) {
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
  return {};
}

// OUTPUT, the PSD or page and the recording can be written.
StepEnd CheckDestinations(ApplyRun& run) {
  const CommandLine& line = run.line;
  const Image& image = run.image;
  if (run.writesOutput) {
    if (std::string why = CheckWritable(line.output, image, run.writing); !why.empty()) {
      return Fail(kExitBadInput, line.output, why);
    }
    if (std::string why = CheckOutputPath(line.output); !why.empty()) {
      return Fail(kExitBadInput, line.output, why);
    }
  }
  // An image module that is not there at all is reported before the render.
  run.outputNeedsModule = run.writesOutput && WritingNeedsImageModule(line.output, image, run.writing);
  if (run.outputNeedsModule) {
    if (std::string why = LocateImageModule(); !why.empty()) return Fail(kExitBadInput, "image module", why);
  }
  if (run.batch.job != batchJobNone) {
    if (std::string why = CheckBatchRequest(run.batch, run.module); !why.empty()) {
      std::fprintf(stderr, "vellastrix: %s\n", why.c_str());
      return kExitBadInput;
    }
  }
  // The recording and the PSD must not take the place of a picture or of each other.
  const std::pair<const std::string*, const char*> written[] = {{&line.record, "--record"},
                                                                {&line.exportPsd, "--export-psd"}};
  const std::pair<const std::string*, const char*> files[] = {
      {&line.input, "INPUT"}, {&line.output, "OUTPUT"}, {&line.mask, "the mask"}, {&line.record, "the recording"}};
  for (const auto& [path, option] : written) {
    if (path->empty()) continue;
    for (const auto& [file, what] : files) {
      const bool standardInput = *file == "-" && (file == &line.input || file == &line.mask);
      if (file != path && !file->empty() && !standardInput && (run.writesOutput || file != &line.output) &&
          SameFile(*path, *file)) {
        return Fail(kExitBadInput, std::string(option) + " " + *path, std::string("names ") + what + "; give another file");
      }
    }
  }
  if (!line.record.empty()) {
    if (std::string why = CheckOutputPath(line.record); !why.empty()) {
      return Fail(kExitBadInput, line.record, why);
    }
  }
  return {};
}

// The filter's run options from the command line, with the settings to play; the filter can
// run on the image with them.
StepEnd PrepareRun(ApplyRun& run) {
  const CommandLine& line = run.line;
  RunOptions& options = run.options;
  options.openDialog = line.dialog;
  options.window = run.dialog.Window();
  options.hostColourPicker = line.hostColourPicker;
  options.samplingSupport = line.samplingSupport;
  options.filterRect = line.rect;
  options.mask = line.mask.empty() ? nullptr : &run.mask;
  options.protectTransparency = line.protectTransparency;
  options.offer32BitCoordinates = line.offer32BitCoordinates;
  options.hostSignature = line.hostSignature;
  if (line.command == Command::kDemo || !line.settings.empty() || !line.play.empty()) {
    Descriptor descriptor;  // the demo plays no values: the filter's factory settings
    if (std::string why = BuildDescriptor(line, run.host, descriptor); !why.empty()) {
      std::fprintf(stderr, "vellastrix: %s\n", why.c_str());
      return kExitBadInput;
    }
    options.play = descriptor;
    options.playInfo = line.dialog ? plugInDialogDisplay : plugInDialogSilent;
  }
  if (std::string why = run.host.CheckImage(run.image, options); !why.empty()) {
    return Fail(kExitBadInput, run.inputName, why);
  }
  return {};
}

// Check: whatever can be known to fail is refused before the render.
StepEnd CheckRequest(ApplyRun& run) {
  if (StepEnd end = CheckSelection(run)) return end;
  if (StepEnd end = CheckDestinations(run)) return end;
  return PrepareRun(run);
}

// The filter run over `store` (and the PSD or page it makes) with a progress bar, Ctrl-C
// stopping it; a run it refused, stopped or failed ends here. A canvas whose rows are written
// as they are made shows the rows written and the time left.
StepEnd RenderOnto(ApplyRun& run, PixelStore& store, CanvasStore* rows) {
  const CommandLine& line = run.line;
  if (line.threads) setenv("VELLASTRIX_THREADS", std::to_string(*line.threads).c_str(), 1);
  const bool terminal = isatty(STDERR_FILENO) != 0;
  ProgressBar bar(line.quiet                 ? ProgressBar::Style::kNone
                  : terminal                 ? ProgressBar::Style::kBar
                  : line.progressLines       ? ProgressBar::Style::kLines
                                             : ProgressBar::Style::kNone);
  // The image module for the output loads while the filter renders, from the filter's second
  // progress report on: the first comes before the render's threads are started, and a thread
  // cannot start while a library is being loaded.
  RunOptions options = run.options;  // with this step's progress bar and interruption
  int reports = 0;
  options.progress = [&bar, &reports, outputNeedsModule = run.outputNeedsModule, rows](int32_t done, int32_t total) {
    if (++reports == 2 && outputNeedsModule) StartLoadingImageModule();
    if (rows == nullptr) bar.Update(done, total);
  };
  if (rows != nullptr) rows->onRows = [&bar](int32_t done, int32_t total) { bar.Rows(done, total); };
  gInterrupted = 0;
  options.abort = [] { return gInterrupted != 0; };
  const auto previousHandler = std::signal(SIGINT, OnInterrupt);

  const bool nothingSelected = options.mask != nullptr && !line.rect && IsEmpty(MaskBounds(run.mask));
  RunReport& report = run.report;
  if (nothingSelected) {
    if (!line.quiet) std::fprintf(stderr, "vellastrix: %s: the mask selects nothing\n", line.mask.c_str());
    // Nothing is filtered: the picture is written as it stands.
    if (rows != nullptr) report.storeError = store.End(true);
  } else {
    if (run.batch.job != batchJobNone) {
      const std::string path = run.batch.job == batchJobExportPsd ? run.psd.Begin(run.batch.path) : run.batch.path;
      run.module.batch(run.batch.job, path.c_str(), run.batch.folder.c_str());
    }
    report = run.host.Run(store, options);
  }
  if (rows != nullptr) rows->onRows = nullptr;
  if (report.result == noErr && report.refusal.empty() && report.storeError.empty()) bar.Update(1, 1);
  bar.End();
  std::signal(SIGINT, previousHandler == SIG_ERR ? SIG_DFL : previousHandler);
  if (!report.refusal.empty()) return Fail(kExitBadInput, run.inputName, report.refusal);
  const std::string& result = run.writesOutput ? line.output : run.batch.path;  // what is not written now
  // The file could not be written: its reason, not the filter's stop.
  if (!report.storeError.empty()) return Fail(kExitBadInput, line.output, report.storeError);
  // A mistake in the dialog script fails the run, whatever the dialog ended with.
  if (std::string why = run.dialog.ScriptError(); !why.empty()) {
    std::fprintf(stderr, "vellastrix: %s; %s was not written\n", why.c_str(), result.c_str());
    return kExitBadInput;
  }
  if (report.result != noErr) {
    std::fprintf(stderr, "vellastrix: the filter stopped with code %d (%s); %s was not written\n",
                 report.result, ResultMeaning(report.result).c_str(), result.c_str());
    return kExitFilterFailed;
  }
  // A PSD or page that could not be made fails the run before OUTPUT is written.
  if (run.batch.job != batchJobNone && run.module.batchResult() != batchResultDone) {
    const std::string why = run.module.batchResult() == batchResultTooLarge
                                ? "the picture is too large for a PSD document (at most 30000 pixels a side)"
                                : "could not be written";
    return Fail(kExitFilterFailed, run.batch.path, run.writesOutput ? why + "; " + line.output + " was not written" : why);
  }
  return {};
}

// Render: the filter over the image in memory.
StepEnd Render(ApplyRun& run) {
  ImageStore store(run.image);
  return RenderOnto(run, store, nullptr);
}

// The text of --record; a recording that cannot be made fails the run before OUTPUT is written.
StepEnd PrepareRecording(ApplyRun& run) {
  const CommandLine& line = run.line;
  if (line.record.empty()) return {};
  if (!run.report.recorded || run.host.ScriptingTerms() == nullptr) {
    return Fail(kExitFilterFailed, line.record, "the filter recorded no parameters; " + line.output + " was not written");
  }
  run.recording = ActionFileText(*run.host.ScriptingTerms(), *run.report.recorded);
  return {};
}

// The recording and the PSD, once OUTPUT is written; the demo names its picture.
StepEnd WriteRecording(ApplyRun& run) {
  const CommandLine& line = run.line;
  if (!line.record.empty()) {
    if (std::string why = WriteTextFile(line.record, run.recording); !why.empty()) {
      return Fail(kExitBadInput, line.record, why);
    }
  }
  if (std::string why = run.psd.Commit(); !why.empty()) return Fail(kExitBadInput, line.exportPsd, why);
  if (line.command == Command::kDemo && line.output != "-") std::printf("%s\n", line.output.c_str());
  return kExitOk;
}

// Write: OUTPUT and the recording (a page run names its page instead).
StepEnd WriteResults(ApplyRun& run) {
  const CommandLine& line = run.line;
  if (!run.writesOutput) {
    std::printf("%s\n", run.batch.path.c_str());
    return kExitOk;
  }
  if (StepEnd end = PrepareRecording(run)) return end;
  if (std::string why = run.outputNeedsModule ? ImageModuleProblem() : ""; !why.empty()) {
    return Fail(kExitBadInput, "image module", why + "; " + line.output + " was not written");
  }
  if (std::string why = WriteImage(line.output, run.image, run.writing); !why.empty()) {
    return Fail(kExitBadInput, line.output, why);
  }
  return WriteRecording(run);
}

// Render and write, for a canvas whose rows are written as they are made: the filter runs
// while OUTPUT is being written, its finished rows going to the writer band by band; OUTPUT
// takes its place only when the run and its recording succeeded.
StepEnd RenderStreamed(ApplyRun& run) {
  const Canvas& c = *run.line.canvas;
  StepEnd ended;
  const std::string why = WriteImageRows(run.line.output, run.image, run.writing, [&](RowSink& sink) -> std::string {
    CanvasStore store(c.width, c.height, c.red, c.green, c.blue, sink);
    ended = RenderOnto(run, store, &store);
    if (!ended) ended = PrepareRecording(run);
    return ended ? "the run stopped" : "";
  });
  if (ended) return ended;
  if (!why.empty()) return Fail(kExitBadInput, run.line.output, why);
  return {};
}

// The steps of a run, in order; a run that streams its pictures puts other read and write
// steps in.
struct ApplyPlan {
  StepEnd (*read)(ApplyRun&);
  StepEnd (*check)(ApplyRun&);
  StepEnd (*render)(ApplyRun&);
  StepEnd (*write)(ApplyRun&);
};

// The whole image read into memory, filtered there and written from there.
constexpr ApplyPlan kWholeImagePlan = {ReadPictures, CheckRequest, Render, WriteResults};
// A canvas never held whole: its rows are written as the filter finishes them.
constexpr ApplyPlan kStreamedCanvasPlan = {ReadCanvasHeader, CheckRequest, RenderStreamed, WriteRecording};

// Whether the run's canvas is written row by row as it is made: OUTPUT's kind takes rows, and
// nothing needs the whole picture (the dialog's preview and the PSD export read it whole).
bool StreamsCanvas(const CommandLine& line) {
  if (!line.canvas || line.command != Command::kApply || line.dialog || !line.uiScript.empty() ||
      !line.exportPsd.empty()) {
    return false;
  }
  Image header;
  header.width = line.canvas->width;
  header.height = line.canvas->height;
  header.channels = 3;
  return WritesRows(line.output, header, WritingOptions(line));
}

int Apply(const CommandLine& line, LoadedModule& module, DialogWindow& dialog) {
  const ApplyPlan& plan = StreamsCanvas(line) ? kStreamedCanvasPlan : kWholeImagePlan;
  ApplyRun run(line, module, dialog);
  for (StepEnd (*step)(ApplyRun&) : {plan.read, plan.check, plan.render, plan.write}) {
    if (const StepEnd end = step(run)) return *end;
  }
  return kExitOk;
}

// sky: the filter's settings come from a run over a 1 x 1 canvas, so that the parameters,
// action files and cached settings mean what they mean to apply; the sky is then rendered
// here, on this program's threads, and written as one picture or six.
// The end of a sky run that was cancelled or ran out of memory.
int SkyNotRendered(const std::string& output) {
  std::fprintf(stderr, "vellastrix: the sky was %s; %s was not written\n",
               gInterrupted != 0 ? "cancelled" : "not rendered: out of memory", output.c_str());
  return kExitFilterFailed;
}

int Sky(const CommandLine& line, LoadedModule& module, DialogWindow& dialog) {
  if (line.projection == "plane") {  // the plane's canvas, exactly as apply renders it
    CommandLine plane = line;
    plane.command = Command::kApply;
    return Apply(plane, module, dialog);
  }
  std::vector<SkyPicture> pictures;
  const bool flat = line.projection == "tile";  // WxH, not one number
  const int32_t size = flat ? line.canvas->width : line.skySize;
  if (std::string why = PlanSkyPictures(line.projection, size, flat ? line.canvas->height : 0, line.reference,
                                        line.layout, line.output, pictures);
      !why.empty()) {
    std::fprintf(stderr, "vellastrix: %s\n", why.c_str());
    return kExitBadInput;
  }
  const int32_t depth = line.depth != 0 ? line.depth : 8;
  const int32_t channels = line.transparent ? 4 : 3;
  // Pictures to files written row by row (every picture of a run has OUTPUT's kind) are
  // rendered and written band by band, never held whole: a panorama, a dome, a tile, each of a
  // cube's six faces, and a cube's layouts, whose bands take the rows of the faces across them.
  Image header;
  header.width = pictures[0].width;
  header.height = pictures[0].height;
  header.channels = channels;
  header.depth = depth;
  const bool streamed = WritesRows(pictures[0].path, header, WritingOptions(line));
  // Bands of whole rows of tiles, about 32 MiB each, so that the threads seldom wait at a band's end.
  auto bandRowsOf = [](size_t rowBytes) {
    return static_cast<int32_t>(std::clamp<uint64_t>((uint64_t{32} << 20) / std::max<size_t>(rowBytes, 1) / 128, 1, 64) *
                                128);
  };
  uint64_t needed = 0;
  for (const SkyPicture& p : pictures) {
    Image h = header;
    h.width = p.width;
    h.height = p.height;
    // Streamed, one band at a time and every file's writer open until the last is done.
    needed += streamed ? RowWriterMemory(p.path, h, WritingOptions(line))
                       : uint64_t(p.width) * uint64_t(p.height) * channels * (depth / 8);
  }
  if (streamed) {
    uint64_t band = 0;
    for (const SkyPicture& p : pictures) {
      Image h = header;
      h.width = p.width;
      band = std::max<uint64_t>(band, uint64_t(bandRowsOf(h.RowBytes())) * h.RowBytes());
    }
    needed += band + RenderJobMemory(RenderThreads(line));
  }
  const std::string what = "the " + line.projection + " sky of " +
                           (flat ? std::to_string(size) + "x" + std::to_string(line.canvas->height)
                                 : std::to_string(size));
  if (std::string why = CheckMemory(what, needed, AvailableMemory()); !why.empty()) {
    return Fail(kExitBadInput, "--size", why);
  }
  const WriteOptions writing = WritingOptions(line);
  std::vector<Image> images(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    Image& image = images[i];
    image.width = pictures[i].width;
    image.height = pictures[i].height;
    image.channels = channels;
    image.depth = depth;
    if (std::string why = CheckWritable(pictures[i].path, image, writing); !why.empty()) {
      return Fail(kExitBadInput, pictures[i].path, why);
    }
    if (std::string why = CheckOutputPath(pictures[i].path); !why.empty()) {
      return Fail(kExitBadInput, pictures[i].path, why);
    }
  }
  if (WritingNeedsImageModule(pictures[0].path, images[0], writing)) {
    if (std::string why = LocateImageModule(); !why.empty()) return Fail(kExitBadInput, "image module", why);
  }

  // The settings: a quiet run of the filter over a 1 x 1 canvas, whose recording holds them.
  CommandLine settingsRun = line;
  settingsRun.command = Command::kApply;
  settingsRun.canvas = Canvas{1, 1, 0, 0, 0};
  settingsRun.quiet = true;
  ApplyRun run(settingsRun, module, dialog);
  for (StepEnd (*step)(ApplyRun&) : {ReadPictures, PrepareRun, Render}) {
    if (const StepEnd end = step(run)) return *end;
  }
  if (!run.report.recorded) return Fail(kExitFilterFailed, "the filter", "recorded no parameters; " + line.output + " was not written");
  const vx::Settings settings = SettingsFromDescriptor(*run.report.recorded);

  NoiseTables tables;
  BuildNoiseTables(tables, settings.randomSeed);
  WorkerPool pool(line.threads ? std::min(*line.threads, kMaxWorkerThreads) : WorkerPool::DefaultThreads());
  // The image module loads while the sky renders, once the render's threads have started.
  const bool outputNeedsModule = WritingNeedsImageModule(pictures[0].path, images[0], writing);
  if (outputNeedsModule) StartLoadingImageModule();
  Composite composite;
  composite.glueMode = settings.glueMode;
  composite.depth = depth;
  composite.lightAsAlpha = line.transparent;
  const int32_t pixelBytes = CompositePixelBytes(composite);
  int32_t views = 0, viewsDone = 0;
  for (const SkyPicture& p : pictures) views += static_cast<int32_t>(p.views.size());
  ProgressBar bar(line.quiet         ? ProgressBar::Style::kNone
                  : isatty(STDERR_FILENO) != 0 ? ProgressBar::Style::kBar
                  : line.progressLines         ? ProgressBar::Style::kLines
                                               : ProgressBar::Style::kNone);
  gInterrupted = 0;
  std::signal(SIGINT, OnInterrupt);
  const RegionProgress progress = [&](int32_t done, int32_t total) {
    bar.Update(viewsDone * 1000 + done * 1000 / std::max(total, 1), views * 1000);
    return gInterrupted == 0;
  };
  bool rendered = true;
  if (streamed) {
    int32_t rowsInAll = 0, rowsDone = 0;  // at most six faces of 65536 rows
    for (const SkyPicture& p : pictures) rowsInAll += p.height;
    const RegionProgress stop = [](int32_t, int32_t) { return gInterrupted == 0; };
    std::vector<uint8_t> band, turned;
    // Picture i and, within its writing, the pictures after it: every file takes its place
    // only once all are written, so a run that stops leaves none of them.
    std::string failure, failedPath;  // the first failure, and the file it struck
    std::function<std::string(size_t)> write = [&](size_t i) -> std::string {
      if (i == pictures.size()) return {};
      const SkyPicture& picture = pictures[i];
      Image h = header;
      h.width = picture.width;
      h.height = picture.height;
      std::string why = WriteImageRows(picture.path, h, writing, [&](RowSink& sink) -> std::string {
        // Ctrl-C stops the render here too, inside the placing of the file, which ends the
        // program on the signal otherwise.
        const auto previousHandler = std::signal(SIGINT, OnInterrupt);
        struct Restore {
          void (*handler)(int);
          ~Restore() { std::signal(SIGINT, handler == SIG_ERR ? SIG_DFL : handler); }
        } restore{previousHandler};
        const size_t rowBytes = h.RowBytes();
        const int32_t bandRows = bandRowsOf(rowBytes);
        for (int32_t top = 0; top < h.height; top += bandRows) {
          const int32_t rows = std::min(bandRows, h.height - top);
          band.assign(rowBytes * static_cast<size_t>(rows), 0);
          for (const PlacedView& placed : picture.views) {
            const SkyView& view = placed.view;
            // The view's rows across this band.
            const int32_t first = std::max(top, placed.top), last = std::min(top + rows, placed.top + view.height);
            if (first >= last) continue;
            uint8_t* at = band.data() + static_cast<size_t>(first - top) * rowBytes +
                          static_cast<size_t>(placed.left) * pixelBytes;
            const ptrdiff_t viewBytes = static_cast<ptrdiff_t>(view.width) * pixelBytes;
            if (!placed.halfTurn) {
              rendered = RenderSkySamples(settings, tables, view, Rect{first - placed.top, 0, last - placed.top, view.width},
                                          composite, at, static_cast<ptrdiff_t>(rowBytes), pool, stop);
            } else {  // the rows from the view's far side, each read backwards
              const int32_t n = last - first, from = placed.top + view.height - last;
              turned.assign(static_cast<size_t>(viewBytes) * n, 0);
              rendered = RenderSkySamples(settings, tables, view, Rect{from, 0, from + n, view.width}, composite,
                                          turned.data(), viewBytes, pool, stop);
              for (int32_t y = 0; y < n && rendered; ++y) {
                const uint8_t* source = turned.data() + static_cast<size_t>(n - 1 - y) * viewBytes;
                uint8_t* target = at + static_cast<size_t>(y) * rowBytes;
                for (int32_t x = 0; x < view.width; ++x) {
                  std::memcpy(target + static_cast<ptrdiff_t>(view.width - 1 - x) * pixelBytes,
                              source + static_cast<ptrdiff_t>(x) * pixelBytes, pixelBytes);
                }
              }
            }
            if (!rendered) return "the sky was not rendered";
          }
          for (int32_t y = 0; y < rows; ++y) {
            if (std::string failed = sink.Take(band.data() + static_cast<size_t>(y) * rowBytes); !failed.empty()) {
              return failed;
            }
          }
          rowsDone += rows;
          bar.Rows(rowsDone, rowsInAll);
        }
        return write(i + 1);
      });
      if (!why.empty() && failure.empty()) {
        failure = why;
        failedPath = picture.path;
      }
      return why;
    };
    write(0);
    bar.End();
    std::signal(SIGINT, SIG_DFL);
    if (!rendered) {
      return SkyNotRendered(line.output);
    }
    if (!failure.empty()) return Fail(kExitBadInput, failedPath, failure);
    return kExitOk;
  }
  std::vector<uint8_t> face;
  for (size_t i = 0; i < pictures.size() && rendered; ++i) {
    Image& image = images[i];
    image.bytes.assign(image.RowBytes() * static_cast<size_t>(image.height), 0);
    for (const PlacedView& placed : pictures[i].views) {
      const SkyView& view = placed.view;
      const Rect all{0, 0, view.height, view.width};
      const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(view.width) * pixelBytes;
      if (!placed.halfTurn) {
        rendered = RenderSkySamples(settings, tables, view, all, composite, image.Pixel(placed.left, placed.top),
                                    static_cast<ptrdiff_t>(image.RowBytes()), pool, progress);
      } else {
        face.assign(static_cast<size_t>(rowBytes) * view.height, 0);
        rendered = RenderSkySamples(settings, tables, view, all, composite, face.data(), rowBytes, pool, progress);
        for (int32_t y = 0; y < view.height; ++y) {
          for (int32_t x = 0; x < view.width; ++x) {
            const uint8_t* from = face.data() + y * rowBytes + static_cast<ptrdiff_t>(x) * pixelBytes;
            std::memcpy(image.Pixel(placed.left + view.width - 1 - x, placed.top + view.height - 1 - y), from,
                        pixelBytes);
          }
        }
      }
      if (!rendered) break;
      ++viewsDone;
    }
  }
  if (rendered) bar.Update(1, 1);
  bar.End();
  std::signal(SIGINT, SIG_DFL);
  if (!rendered) {
    return SkyNotRendered(line.output);
  }
  if (std::string why = outputNeedsModule ? ImageModuleProblem() : ""; !why.empty()) {
    return Fail(kExitBadInput, "image module", why + "; " + line.output + " was not written");
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (std::string why = WriteImage(pictures[i].path, images[i], writing); !why.empty()) {
      return Fail(kExitBadInput, pictures[i].path, why);
    }
  }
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
      // The manual page names the module without the folder of this build.
      const std::string modulePath = line.manualPage ? "libvellastrix_filter.so" : module.path;
      const std::string filter = FilterHelp(host.get(), why.empty() ? modulePath : why);
      std::fputs(line.manualPage ? ManualPage(filter).c_str() : HelpText(line.helpTopic, filter).c_str(), stdout);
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
  if (line.command == Command::kSettings) return Settings(line, FilterHost(module.entry));
  WarnIfNoStateFolder(line);
  if (line.command == Command::kSky) return Sky(line, module, dialog);
  if (line.inputs.empty()) return Apply(line, module, dialog);
  // Many inputs: each in turn into the folder under its own name; the worst status is the result.
  std::error_code ec;
  if (!std::filesystem::is_directory(line.outputFolder, ec)) {
    return Fail(kExitBadInput, line.outputFolder, "not a folder");
  }
  // Two inputs of one name would write the same file, the second over the first.
  for (size_t i = 0; i < line.inputs.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (std::filesystem::path(line.inputs[i]).filename() == std::filesystem::path(line.inputs[j]).filename()) {
        return Fail(kExitBadInput, line.inputs[i],
                    "has the same name as " + line.inputs[j] + ", so both would be written to one file");
      }
    }
  }
  int status = kExitOk;
  for (const std::string& input : line.inputs) {
    CommandLine one = line;
    one.inputs.clear();
    one.input = input;
    one.output = (std::filesystem::path(line.outputFolder) / std::filesystem::path(input).filename()).string();
    status = std::max(status, Apply(one, module, dialog));
  }
  return status;
}

}  // namespace vx::app
