// The host program on 64-bit Windows, as far as it goes there: `vellastrix apply INPUT OUTPUT`
// over PNG files, read and written with libpng (the image library of the Linux program has no
// Windows build), with the Linux program's --mask, --rect, --transparency, --threads, --quiet,
// --set and --play, and --module, and --dialog, which opens the filter's dialog owned by a window
// of the program's own; a run without settings or dialog repeats the cached ones (the factory's
// the first time). It loads the filter module (Vellastrix.8bf beside the
// program unless --module names one), takes the parameters' names and keys from the module's
// terminology resource (a Windows module exports PluginMain alone) and runs it with the same
// FilterHost and the same reading of settings as the Linux program, so that the same settings
// give the same samples. Exit status 0 on success, 1 when the filter failed, 2
// for bad arguments or unreadable input.

#include "platform/win32_text.h"  // windows.h

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "filter_host.h"
#include "image.h"
#include "module/plugin_rc.h"
#include "scripting.h"
#include "platform/file.h"
#include "platform/os.h"

namespace vx::app {
namespace {

constexpr int kExitFilterFailed = 1;
constexpr int kExitBadInput = 2;

int Fail(int code, const std::string& what, const std::string& why) {
  std::fprintf(stderr, "vellastrix: %s: %s\n", what.c_str(), why.c_str());
  return code;
}

std::string ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  const os::FileHandle file = os::OpenFileForReading(path.c_str());
  if (file == os::kNoFile) return "cannot open the file";
  bytes.clear();
  uint8_t block[65536];
  int64_t n = 0;
  while ((n = os::ReadFile(file, block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + n);
  os::CloseFile(file);
  return n < 0 ? "cannot read the file" : "";
}

struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->bytes->size() - reader->at < length) png_error(png, "the file ends early");
  std::memcpy(data, reader->bytes->data() + reader->at, length);
  reader->at += length;
}

// A PNG file as an Image: grey or RGB, with or without alpha, 8 or 16 bits (palettes and
// fewer bits expanded to 8, transparency chunks to alpha), 16-bit samples on the filter's scale.
std::string ReadPng(const std::string& path, Image& image) {
  std::vector<uint8_t> bytes;
  if (std::string why = ReadWhole(path, bytes); !why.empty()) return why;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return "not a PNG file";
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "out of memory";
  }
  std::string why;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    image = Image{};
    return why.empty() ? "the PNG file is damaged" : why;
  }
  MemoryReader reader{&bytes};
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) png_set_swap(png);  // samples in this machine's order
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int32_t width = static_cast<int32_t>(png_get_image_width(png, info));
  const int32_t height = static_cast<int32_t>(png_get_image_height(png, info));
  const int32_t channels = png_get_channels(png, info);
  const int32_t depth = png_get_bit_depth(png, info);
  why = AllocateImage(image, width, height, channels, depth);
  if (!why.empty()) png_error(png, "no room for the image");
  rows.resize(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = image.Pixel(0, y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image.kind = "png";
  AdoptFileSamples(image);
  return {};
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// The image as a PNG file, which replaces OUTPUT only once it is written whole.
std::string WritePng(const std::string& path, const Image& image) {
  if (image.depth != 8 && image.depth != 16) return "PNG holds 8 or 16 bits a sample only";
  static constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                         PNG_COLOR_TYPE_RGB_ALPHA};
  std::vector<uint8_t> samples = FileBytes(image);
  std::vector<uint8_t> encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "the picture cannot be encoded";
  }
  png_set_write_fn(png, &encoded, WriteToMemory, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               image.depth, kColourTypes[image.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (image.depth == 16) png_set_swap(png);
  for (int32_t y = 0; y < image.height; ++y) {
    png_write_row(png, samples.data() + static_cast<size_t>(y) * image.RowBytes());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);

  os::FileReplacement file;
  if (!os::BeginReplace(path, &file)) return "cannot create the file";
  file.failed = !os::WriteFile(file.file, encoded.data(), encoded.size());
  return os::CommitReplace(&file) ? "" : "cannot write the file";
}

struct Arguments {
  std::string input, output, mask, module;
  std::optional<VRect> rect;
  bool protectTransparency = false;
  bool quiet = false;
  bool dialog = false;
  std::string threads;
  std::vector<std::string> settings;  // --set KEY=VALUE, in order
  std::string play;
};

const char kUsage[] =
    "usage: vellastrix apply INPUT.png OUTPUT.png [--mask FILE.png] [--rect T,L,B,R]\n"
    "       [--transparency editable|protected] [--threads N] [--quiet] [--module FILE.8bf]\n"
    "       [--play ACTIONS.json] [--set KEY=VALUE]... [--dialog]\n";

// The arguments, or the reason they are refused.
std::string Parse(const std::vector<std::string>& args, Arguments& a) {
  if (args.size() < 3 || args[0] != "apply") return "expected apply INPUT OUTPUT";
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--mask" || arg == "--rect" || arg == "--transparency" || arg == "--threads" ||
                            arg == "--module" || arg == "--set" || arg == "--play";
    if (takesValue && i + 1 == args.size()) return arg + " needs a value";
    if (arg == "--mask") {
      a.mask = args[++i];
    } else if (arg == "--module") {
      a.module = args[++i];
    } else if (arg == "--set") {
      a.settings.push_back(args[++i]);
    } else if (arg == "--play") {
      a.play = args[++i];
    } else if (arg == "--threads") {
      a.threads = args[++i];
      if (a.threads.empty() || a.threads.find_first_not_of("0123456789") != std::string::npos) {
        return "--threads takes a number";
      }
    } else if (arg == "--transparency") {
      const std::string& v = args[++i];
      if (v != "editable" && v != "protected") return "--transparency takes editable or protected";
      a.protectTransparency = v == "protected";
    } else if (arg == "--rect") {
      VRect r{};
      char end = 0;
      if (std::sscanf(args[++i].c_str(), "%d,%d,%d,%d%c", &r.top, &r.left, &r.bottom, &r.right, &end) != 4) {
        return "--rect takes T,L,B,R";
      }
      a.rect = r;
    } else if (arg == "--quiet") {
      a.quiet = true;
    } else if (arg == "--dialog") {
      a.dialog = true;
    } else if (arg.rfind("--", 0) == 0) {
      return arg + " is not known to the Windows program";
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return "expected apply INPUT OUTPUT";
  a.input = files[0];
  a.output = files[1];
  return {};
}

// The program's own folder, for the module beside it.
std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return os::win32::Narrow(std::filesystem::path(path).parent_path().c_str());
}

// The module's scripting terminology from its AETE resource; "" or why it cannot be had.
std::string ReadTerminology(HMODULE library, TerminologyRecords& terms) {
  HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(kTerminologyResourceId), L"AETE");
  HGLOBAL loaded = found != nullptr ? LoadResource(library, found) : nullptr;
  const auto* data = static_cast<const uint8_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  if (data == nullptr) return "the filter module has no terminology resource";
  const std::string why = ReadTerminologyBytes({data, SizeofResource(library, found)}, terms);
  return why.empty() ? "" : "the filter module's terminology resource is damaged: " + why;
}

// The program's own top-level window, which owns the filter's dialog as an editor's window
// does: titled with the input's name, shown before the dialog opens, destroyed after the run.
class HostFrame {
 public:
  explicit HostFrame(const std::string& input) {
    static const wchar_t kClass[] = L"VellastrixHost";
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    c.lpszClassName = kClass;
    RegisterClassExW(&c);  // fails harmlessly when a second frame registers it again
    const std::string name = input.substr(input.find_last_of("/\\") + 1);  // npos + 1 is 0
    const std::wstring title = os::win32::Wide(name + " - Vellastrix");
    window_ = CreateWindowExW(0, kClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 1000,
                              800, nullptr, nullptr, c.hInstance, nullptr);
    if (window_ == nullptr) return;
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
  }
  ~HostFrame() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HostFrame(const HostFrame&) = delete;
  HostFrame& operator=(const HostFrame&) = delete;
  intptr_t Handle() const { return reinterpret_cast<intptr_t>(window_); }

 private:
  HWND window_ = nullptr;
};

int Run(const std::vector<std::string>& args) {
  Arguments a;
  if (std::string why = Parse(args, a); !why.empty()) {
    std::fprintf(stderr, "vellastrix: %s\n%s", why.c_str(), kUsage);
    return kExitBadInput;
  }
  Image image, mask;
  if (std::string why = ReadPng(a.input, image); !why.empty()) return Fail(kExitBadInput, a.input, why);
  if (!a.mask.empty()) {
    if (std::string why = ReadPng(a.mask, mask); !why.empty()) return Fail(kExitBadInput, a.mask, why);
    if (mask.channels != 1 || mask.depth != 8 || mask.width != image.width || mask.height != image.height) {
      return Fail(kExitBadInput, a.mask, "the mask must be 8-bit grey and of the image's size");
    }
  }
  const std::string modulePath = a.module.empty() ? ProgramFolder() + "\\Vellastrix.8bf" : a.module;
  HMODULE library = LoadLibraryW(os::win32::Wide(modulePath).c_str());
  if (library == nullptr) return Fail(kExitBadInput, modulePath, "cannot load the filter module");
  auto main = reinterpret_cast<PluginMainProc>(reinterpret_cast<void*>(GetProcAddress(library, kPluginMainName)));
  if (main == nullptr) return Fail(kExitBadInput, modulePath, std::string("it exports no ") + kPluginMainName);
  if (!a.threads.empty()) _putenv_s("VELLASTRIX_THREADS", a.threads.c_str());
  std::optional<Descriptor> play;
  TerminologyRecords terms;
  if (!a.settings.empty() || !a.play.empty()) {
    if (std::string why = ReadTerminology(library, terms); !why.empty()) return Fail(kExitBadInput, modulePath, why);
    Descriptor descriptor;
    if (std::string why = PlayedSettings(&terms.terminology, nullptr, a.play, a.settings, descriptor); !why.empty()) {
      std::fprintf(stderr, "vellastrix: %s\n", why.c_str());
      return kExitBadInput;
    }
    play = std::move(descriptor);
  }

  int code = 0;
  {
    std::optional<HostFrame> frame;
    if (a.dialog) {
      frame.emplace(a.input);
      if (frame->Handle() == 0) return Fail(kExitBadInput, a.input, "cannot open the program's window");
    }
    FilterHost host(FilterModule{main, nullptr});
    RunOptions options;
    options.openDialog = a.dialog;
    options.windowHandle = frame ? frame->Handle() : 0;
    options.filterRect = a.rect;
    options.mask = a.mask.empty() ? nullptr : &mask;
    options.protectTransparency = a.protectTransparency;
    options.play = play;
    if (play) options.playInfo = a.dialog ? plugInDialogDisplay : plugInDialogSilent;
    if (std::string why = host.CheckImage(image, options); !why.empty()) return Fail(kExitBadInput, a.input, why);
    const bool nothingSelected = options.mask != nullptr && !a.rect && IsEmpty(MaskBounds(mask));
    if (!nothingSelected) {
      const RunReport report = host.Run(image, options);
      if (!report.refusal.empty()) return Fail(kExitBadInput, a.input, report.refusal);
      if (report.result != noErr) {
        std::fprintf(stderr, "vellastrix: the filter stopped: %s (%d); %s was not written\n",
                     ResultMeaning(report.result).c_str(), report.result, a.output.c_str());
        code = kExitFilterFailed;
      }
    }
  }
  FreeLibrary(library);
  if (code != 0) return code;
  if (std::string why = WritePng(a.output, image); !why.empty()) return Fail(kExitBadInput, a.output, why);
  return 0;
}

}  // namespace
}  // namespace vx::app

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(vx::os::win32::Narrow(argv[i]));
  return vx::app::Run(args);
}
