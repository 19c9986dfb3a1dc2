// Writes a sample presets page and a sample memory dots page, with pictures the filter
// renders, into the folder given as the argument: OUT/presets/ holds the settings files and
// OUT/site/ the pages "presets.html" and "dots.html" with their "web_images". The real-reader
// check opens them in a browser and a checker, and the README's picture is a screenshot of
// the presets page.

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "documents/catalogue.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "params/settings_file.h"
#include "params/state_files.h"
#include "platform/os.h"
#include "tests/module/test_host.h"
#include "tests/test_system.h"

namespace {

using namespace vx;

// Settings of their own for each picture: dice and colours from a seeded draw, with clouds
// strong enough and small enough to show in a small picture.
void SampleSettings(int k, int nebulaScale) {
  os::SeedRandom(static_cast<uint32_t>(1000 + 37 * k));
  RandomiseColours(*gSettings);
  RandomiseSeed(*gSettings);
  Dice(*gSettings);
  gSettings->a = 55 + 7 * k % 35;
  gSettings->b = 45 + 11 * k % 40;
  gSettings->opacity = 25;
  gSettings->nebulaScale = nebulaScale;
}

// Renders the current settings over the image's top-left 128 x 128 pixels into the state
// thumbnail, as a preset saved from the dialog would carry.
void RenderThumbnail() {
  ImagePyramid& offscreen = gState->workspace->offscreen;
  offscreen.Create(kThumbnailSize, kThumbnailSize, PixelTypeForHost());
  RenderIntoImage(offscreen);
  offscreen.CopyInto(gState->thumbnail.image);
  offscreen.Release();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  for (const char* sub : {"", "/presets", "/site", "/state"}) std::filesystem::create_directory(out + sub);
  testing::SetEnv("VELLASTRIX_STATE_DIR", out + "/state");

  testing::TestHost host;
  host.SetImage(testing::TestImage::Filled(1000, 500, 3, 8, 8));  // a dark canvas
  testing::ModuleRun run(host);
  if (run.prepared != noErr) return 1;
  PrepareStateThumbnail(gState->thumbnail);

  // Seven presets, some of them with names that need care in a page and in a file name.
  const char* presets[] = {"Andromeda Drift", "Blue & Gold",           "Cr\xe8me Nebula",
                           "N\xc3\xa9" "buleuse",      "Emerald <Veil>",        "Fire \"and\" Ice",
                           "Rim\\..\\Outer"};
  int k = 0;
  for (const char* name : presets) {
    SampleSettings(k++, 12);
    RenderThumbnail();
    WriteSettingsFile(out + "/presets/" + name + ".q9r", *gSettings, &gState->thumbnail);
  }
  const Settings before = *gSettings;
  if (!MakePresetsPage(out + "/presets", out + "/site/presets.html", gState->thumbnail)) return 1;

  // Six memory dots.
  for (int dot : {0, 1, 2, 5, 7, 11}) {
    SampleSettings(k++, 30);
    WriteSettingsFile(DotFilePath(dot), *gSettings, &gState->thumbnail);
    gState->dots.display[dot] = kDotFilled;
  }
  *gSettings = before;
  if (!MakeMemoryDotsPage(out + "/site/dots.html")) return 1;

  ReleaseStateThumbnail(gState->thumbnail);
  return run.result == noErr ? 0 : 1;
}
