#pragma once

// The HTML catalogue: a web page that shows a set of settings as framed pictures, written
// beside a folder "web_images" that holds the pictures (JPEG) and the frame strips (GIF), and
// then opened in the user's browser.
//
// Entry points for the dialog and the host program. The caller has already asked the user
// for the folders and the page path; these functions write everything and open the page.
//
//   presets page     MakePresetsPage(sourceFolder, pagePath, thumbnail, hooks)
//                    One picture per settings file (".q9r") of the folder, from the thumbnail
//                    stored in the file; five to a row. Needs no filter run: any prepared
//                    StateThumbnail will do (PrepareStateThumbnail), and the run's own
//                    (gState->thumbnail) when the dialog calls it. The last preset's
//                    thumbnail stays in `thumbnail`.
//   memory dots page MakeMemoryDotsPage(pagePath, hooks)
//                    One picture per filled memory dot, each rendered afresh over the host's
//                    image at 300 pixels on its longer side; four to a row. Runs inside a
//                    filter run (the process-wide gRecord, gSettings and gState with its
//                    workspace, as while the dialog is open). The parameters and the settings
//                    name come back as they were; the dots are rendered one after the other
//                    with memory dot 25 holding the current settings meanwhile.
//
// Both return false, writing no page and opening nothing, when the page file cannot be
// opened, when a page is already being made, or (the dots page) outside a filter run; and
// false, with the page opened as far as it was written, when writing it failed midway. A
// picture that cannot be written is left out (its cell still stands, an old picture of the
// same name is emptied); a missing images folder is not reported.

#include <functional>
#include <string>

#include "params/thumbnail.h"

namespace vx {

struct PageHooks {
  // Called with true before the long part (reading the folder, rendering the dots) and with
  // false after it: the dialog shows the wait cursor meanwhile. May be empty.
  std::function<void(bool busy)> busy;
  // Opens the finished page; the user's browser (os::OpenInBrowser) when empty.
  std::function<void(const std::string& pagePath)> open;
};

constexpr const char* kPresetsPageName = "Vellastrix presets.html";
constexpr const char* kMemoryDotsPageName = "Vellastrix memory dots.html";
constexpr int kPresetPictureSide = 88;  // presets are shown at 88 x 88
constexpr int kDotPictureSide = 300;    // the longer side of a memory dot's picture

bool MakePresetsPage(const std::string& sourceFolder, const std::string& pagePath,
                     StateThumbnail& thumbnail, const PageHooks& hooks = {});
bool MakeMemoryDotsPage(const std::string& pagePath, const PageHooks& hooks = {});

// The size of a memory dot's picture for a filter area: both sides scaled by 300 over the
// longer one (truncated, at least 1), so the longer side is 300.
struct PictureSize {
  int width, height;
};
PictureSize DotPictureSize(int areaWidth, int areaHeight);

}  // namespace vx
