#include "documents/catalogue.h"

#include <algorithm>
#include <cstdio>

#include "codecs/jpeg.h"
#include "codecs/metadata.h"
#include "core/settings.h"
#include "documents/page_writer.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "driver/run_record.h"
#include "params/settings_file.h"
#include "params/state_files.h"
#include "platform/os.h"
#include "util/text.h"

namespace vx {
namespace {

constexpr int kPictureQuality = 80;

// One page at a time: a second start while one is being made is refused.
bool pageInProgress = false;

class PageGuard {
 public:
  PageGuard() : owner_(!pageInProgress) { pageInProgress = true; }
  ~PageGuard() {
    if (owner_) pageInProgress = false;
  }
  bool Refused() const { return !owner_; }

 private:
  bool owner_;
};

void SetBusy(const PageHooks& hooks, bool busy) {
  if (hooks.busy) hooks.busy(busy);
}

void OpenPage(const PageHooks& hooks, const std::string& pagePath) {
  if (hooks.open) {
    hooks.open(pagePath);
  } else {
    os::OpenInBrowser(pagePath);
  }
}

// Writes a picture file of the images folder from an image at quality 80 with the catalogue's
// metadata. A file that cannot be created is skipped; a picture that cannot be encoded leaves
// the file empty, so that no stale picture stays under the name.
void WritePicture(const PageWriter& page, const std::string& fileName, const ImagePyramid* image) {
  os::FileReplacement file;
  if (!BeginImageFile(page, fileName, &file)) return;
  MetadataRecord record;
  ResetMetadata(&record);
  if (image == nullptr || !image->HasTiles() ||
      WriteJpegFile(*image, file.file, kPictureQuality, &record) != kFileOk) {
    file.failed = !os::SeekFile(file.file, 0) || Cut(file.file) != kFileOk;
  }
  os::CommitReplace(&file);
}

// Whether the user stopped the page (Ctrl-C in the host): the page is then given up, the old
// one left as it was.
bool Cancelled(PageWriter& page, const PageHooks& hooks) {
  if (gRecord == nullptr || !TestAbort()) return false;
  AbandonPage(page);
  SetBusy(hooks, false);
  return true;
}

bool IsPresetName(const std::string& name) { return FindText(".q9r", name, true) >= 0; }

// Renders dot `dot` into a picture of `size` over the top-left part of the filter area and
// writes it. The parameters are set aside in memory dot 25 and read back from it.
void RenderDotPicture(int dot, PictureSize size, const PageWriter& page, const std::string& fileName) {
  Workspace* workspace = gState->workspace;
  if (workspace == nullptr || !workspace->offscreen.Create(size.width, size.height,
                                                           PixelTypeForHost())) {
    WritePicture(page, fileName, nullptr);
    return;
  }
  const SavedRun saved = SaveRun();
  SaveScratchDot(*gSettings, gState->thumbnail);
  ReadSettingsFile(DotFilePath(dot), *gSettings, ReadMode::kFull, gState->thumbnail);
  RenderIntoImage(workspace->offscreen);
  WritePicture(page, fileName, &workspace->offscreen);
  LoadScratchDot(*gSettings, gState->thumbnail);
  workspace->offscreen.Release();
  RestoreRun(saved);
}

}  // namespace

PictureSize DotPictureSize(int areaWidth, int areaHeight) {
  const int64_t longer = std::max({areaWidth, areaHeight, 1});
  const auto scaled = [longer](int side) {
    return static_cast<int>(std::max<int64_t>(1, int64_t{side} * kDotPictureSide / longer));
  };
  return {scaled(areaWidth), scaled(areaHeight)};
}

bool MakePresetsPage(const std::string& sourceFolder, const std::string& pagePath,
                     StateThumbnail& thumbnail, const PageHooks& hooks) {
  PageGuard guard;
  if (guard.Refused()) return false;
  PageWriter page;
  if (!StartPage(page, PageKind::kPresets, kPresetsColumns, pagePath, sourceFolder)) {
    return false;
  }
  SetBusy(hooks, true);
  Settings unused{};  // thumbnail-only reads change no parameter
  for (const os::FolderEntry& entry : os::ListFolder(page.sourceFolder.c_str())) {
    if (entry.isFolder || !IsPresetName(entry.name)) continue;
    if (Cancelled(page, hooks)) return false;
    // A preset without a thumbnail shows the blank ramp, not the previous preset's picture.
    FillBlankRamp(thumbnail);
    ReadSettingsFile(page.sourceFolder + entry.name, unused, ReadMode::kThumbnailOnly, thumbnail);
    const std::string picture = ClaimPictureName(page, entry.name);
    WritePictureCell(page, entry.name, picture, kPresetPictureSide, kPresetPictureSide);
    WritePicture(page, picture + ".jpg", &thumbnail.image);
  }
  const bool written = FinishPage(page);
  SetBusy(hooks, false);
  OpenPage(hooks, pagePath);
  return written;
}

bool MakeMemoryDotsPage(const std::string& pagePath, const PageHooks& hooks) {
  PageGuard guard;
  if (guard.Refused() || gRecord == nullptr || gSettings == nullptr || gState == nullptr) {
    return false;
  }
  PageWriter page;
  if (!StartPage(page, PageKind::kMemoryDots, kMemoryDotsColumns, pagePath, "")) return false;
  SetBusy(hooks, true);
  const Rect area = HostFilterRect();
  const PictureSize size = DotPictureSize(area.right - area.left, area.bottom - area.top);
  const Settings before = *gSettings;
  for (int dot = 0; dot < kDotCount; ++dot) {
    if (gState->dots.display[dot] == kDotEmpty) continue;
    if (Cancelled(page, hooks)) {
      *gSettings = before;
      return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "dot %d.jpg", dot + 1);
    const std::string picture = ClaimPictureName(page, name);
    RenderDotPicture(dot, size, page, picture + ".jpg");
    WritePictureCell(page, name, picture, size.width, size.height);
  }
  // Each dot's render put the parameters back, and dot 25 the rest of what a file holds
  // (extra value 18, the thumbnail). The record as it was before the page stands in for
  // dot 25 when its file could not be written or read.
  *gSettings = before;
  const bool written = FinishPage(page);
  SetBusy(hooks, false);
  OpenPage(hooks, pagePath);
  return written;
}

}  // namespace vx
