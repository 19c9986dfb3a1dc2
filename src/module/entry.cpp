// The module's entry point and the handler of every selector.

#include <new>

#include "core/parameters.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "module/batch.h"
#include "module/run_state.h"
#include "params/descriptor.h"
#include "platform/filter_interface.h"
#include "platform/os.h"

namespace vx {

FilterRecord* gRecord = nullptr;
int16_t* gResult = nullptr;
Settings* gSettings = nullptr;
PluginState* gState = nullptr;
Rect gRenderArea;

namespace {

AboutRecord* gAbout = nullptr;
// The host's own variable, kept by address so that a handle made in one call can be stored through
// it and found again by the next.
intptr_t* gDataSlot = nullptr;
void* gBasicSuite = nullptr;
int16_t gAboutResult = 0;  // About leaves the host's result untouched

constexpr char kRefusalNoAdvanceState[] =
    "The filter cannot run because your paint program does not support enough of the "
    "Photoshop 3.0 plug-in standard.";
constexpr char kRefusalMultichannel[] =
    "The filter cannot run on multichannel images. Convert the image to RGB or greyscale "
    "first.";

Handle DataHandle() { return reinterpret_cast<Handle>(*gDataSlot); }

// Creates a handle of `size` bytes and constructs a T in it.
template <typename T>
Handle NewHandleWith() {
  // The object is built in place while the handle is locked. A handle that cannot be locked is
  // disposed of, so the caller gets either a constructed T or null.
  const HandleProcs* procs = gRecord->handleProcs;
  if (procs == nullptr || procs->newProc == nullptr) return nullptr;
  Handle h = procs->newProc(static_cast<int32_t>(sizeof(T)));
  if (h == nullptr) return nullptr;
  if (void* p = procs->lockProc(h, true)) {
    new (p) T();
    procs->unlockProc(h);
    return h;
  }
  procs->disposeProc(h);
  return nullptr;
}

// Turns the two handles into gSettings and gState, which hold good only until Unlock. A missing
// handle or a failed lock sets the result code, so callers test that code or the pointers before
// they go on.
void Lock() {
  if (gRecord->parameters == nullptr || DataHandle() == nullptr) {
    SetResultCode(filterBadParameters);
    return;
  }
  const HandleProcs* procs = gRecord->handleProcs;
  gSettings = static_cast<Settings*>(procs->lockProc(gRecord->parameters, true));
  gState = static_cast<PluginState*>(procs->lockProc(DataHandle(), true));
  if (gSettings == nullptr || gState == nullptr) SetResultCode(memFullErr);
}

// Runs after every selector but About. The pointers are cleared because an address is good only
// while its handle is locked; the next selector has to lock again.
void Unlock() {
  const HandleProcs* procs = gRecord->handleProcs;
  if (procs == nullptr || procs->unlockProc == nullptr) return;
  if (DataHandle() != nullptr) procs->unlockProc(DataHandle());
  if (gRecord->parameters != nullptr) procs->unlockProc(gRecord->parameters);
  gSettings = nullptr;
  gState = nullptr;
}

void ResetPerRunMembers() {
  gState->previewRect = {};
  gState->preview.width = gState->preview.height = 0;
  gState->preview.planeSize = gState->preview.totalSize = 0;
  gState->preview.pixels = nullptr;
  gState->showDialog = true;
}

// Creates the missing host handles, then locks both.
void CreateHandlesAndLock() {
  if (gRecord->parameters == nullptr) {
    gRecord->parameters = NewHandleWith<Settings>();
    if (gRecord->parameters == nullptr) SetResultCode(memFullErr);
  }
  if (DataHandle() == nullptr) {
    Handle h = NewHandleWith<PluginState>();
    if (h == nullptr) {
      SetResultCode(memFullErr);
    } else {
      *gDataSlot = reinterpret_cast<intptr_t>(h);
    }
  }
  // A handle that could not be made has already set the result code, and then there is nothing to
  // lock.
  if (ResultCode() == noErr) {
    Lock();
    if (ResultCode() == noErr) ResetPerRunMembers();
  }
}

void DoAbout() { ShowAbout(gAbout != nullptr ? gAbout->platformData : nullptr); }

void DoParameters() {
  CreateHandlesAndLock();
  if (gState != nullptr) gState->showDialog = true;
}

void DoPrepare() {
  // Handles left by an earlier call are only locked, without ResetPerRunMembers. showDialog
  // therefore keeps its value: true after Parameters, false once a Start has got past its dialog,
  // so a repeated run can go without one.
  if (gRecord->parameters == nullptr || DataHandle() == nullptr) {
    CreateHandlesAndLock();
  } else {
    Lock();
  }
  if (ResultCode() != noErr) return;
  FilterRecord& rec = *gRecord;
  rec.bufferSpace = 0;

  const Rect filter = HostFilterRect();
  const int64_t w = std::min<int64_t>(filter.Width(), 256);
  const int64_t h = std::min<int64_t>(filter.Height(), 256);
  // The request covers two blocks of at most 256 x 256 pixels. An area of 1000 x 800 with 3 planes
  // and a mask gives n = 256 * 256 * 4 = 262144, so maxSpace drops to 524288; a smaller maxSpace
  // stays as it is.
  const int64_t n = w * h * (rec.planes + (rec.maskData != nullptr ? 1 : 0));
  if (2 * n < rec.maxSpace) rec.maxSpace = static_cast<int32_t>(2 * n);

  Settings& s = *gSettings;
  s.livePreviewAllowed = false;
  s.previewScale = 1;
  s.renderTarget = kTargetHostImage;
  s.glueMode = 1;
  SetName(s.settingsName, "Vellastrix settings");
  SetFactoryDefaults(s);

  gRenderArea = filter;

  ClearDialogState();
  os::SeedRandom(static_cast<uint32_t>(os::NowSeconds()));
}

// The object is built by placement new in a block from os::AllocateZeroed, so it has to end
// through DeleteWorkspace, which runs the destructor and then frees the block; a plain delete
// would not match.
Workspace* NewWorkspace() {
  void* block = os::AllocateZeroed(sizeof(Workspace));
  return block != nullptr ? new (block) Workspace() : nullptr;
}

void DeleteWorkspace(Workspace* w) {
  if (w == nullptr) return;
  w->~Workspace();
  os::FreeBlock(w);
}

// Needs gState locked. The workspace pointer is cleared last because a non-null one is how the
// next Start recognises a run that was never finished.
void ReleaseRunResources() {
  SaveDotDirectory(gState->dots);
  ReleaseStateThumbnail(gState->thumbnail);
  FreePreviewBuffer();
  DeleteWorkspace(gState->workspace);
  gState->workspace = nullptr;
}

void EmptyRequest() {
  SetHostInRect({});
  SetHostOutRect({});
  SetHostMaskRect({});
}

// Sets up the run's resources, then takes the settings in rising order of precedence: cached
// values, the host's descriptor, the dialog. The batch job and the render follow. Once the
// workspace exists, each failing exit releases it; after a good render it stays for Finish.
void DoStart() {
  Lock();
  if (gSettings == nullptr || gState == nullptr) return;
  FilterRecord& rec = *gRecord;
  gSettings->livePreviewAllowed = rec.advanceState != nullptr && rec.displayPixels != nullptr;

  if (gState->workspace != nullptr) ReleaseRunResources();  // a run the host never finished
  gState->workspace = NewWorkspace();
  if (gState->workspace == nullptr) {
    FreePreviewBuffer();
    SetResultCode(3);
    EmptyRequest();
    return;
  }

  PrepareStateThumbnail(gState->thumbnail);
  gState->previewPane = {0, 0, 1, 1};
  // The cache is skipped when a descriptor waits, because ReadDescriptor then starts from the
  // factory defaults.
  if (!DescriptorWaiting(rec)) LoadCachedSettings(*gSettings, gState->thumbnail);
  for (auto& folder : gSettings->folders) folder[0] = '\0';
  ClearDotTable(gState->dots);
  ClearDialogState();
  ResetUndo(gState->workspace->undo);
  LoadDotDirectory(gState->dots);

  if (rec.advanceState == nullptr) {
    ShowRefusal(rec.platformData, kRefusalNoAdvanceState);
    SetResultCode(1);
  } else if (rec.imageMode == plugInModeMultichannel) {
    ShowRefusal(rec.platformData, kRefusalMultichannel);
    SetResultCode(1);
  }
  if (ResultCode() != noErr) {
    ReleaseRunResources();
    EmptyRequest();
    return;
  }

  ReadDescriptor(rec, *gSettings, gState->showDialog);

  bool accepted = true;
  if (gState->showDialog) {
    Checkpoint(*gSettings, gState->workspace->undo, true);
    accepted = RunMainDialog(rec.platformData);
  }
  gState->showDialog = false;

  // An error raised by now reaches the host as a cancel too. Leaving here skips the render and the
  // save of the settings.
  if (ResultCode() != noErr || !accepted) {
    SetResultCode(userCanceledErr);
    ReleaseRunResources();
    return;
  }
  // The job comes after the dialog and the descriptor, so it sees the final parameters. Its
  // outcome goes to gResultOfLast and does not decide whether the render runs.
  RunPendingBatchJob();
  Render(kTargetHostImage);
  // The settings are saved even when the render failed or was aborted.
  SaveCachedSettings(*gSettings);
  // Hosts do not call Finish after a failed Start: a render that was aborted or failed frees
  // the run's buffers here, or they would be lost with the next run.
  if (ResultCode() != noErr) ReleaseRunResources();
}

void DoContinue() {
  // An empty rectangle tells the host that no more data is wanted.
  EmptyRequest();
}

void DoFinish() {
  // Start's locks ended with its call, so the handles are locked afresh before the settings are
  // written and the workspace is released.
  Lock();
  if (ResultCode() != noErr) return;
  WriteDescriptor(*gRecord, *gSettings);
  ReleaseRunResources();
}

}  // namespace

}  // namespace vx

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record,
                                                                    intptr_t* data,
                                                                    int16_t* result) {
  using namespace vx;
  os::DebugOutput(">>> PluginMain 64bit\n");
  gDataSlot = data;
  // About passes an AboutRecord in place of a FilterRecord, so it is handled before gRecord is
  // set. It also returns ahead of Unlock, which reads gRecord.
  if (selector == filterSelectorAbout) {
    gAbout = static_cast<AboutRecord*>(record);
    gBasicSuite = gAbout != nullptr ? gAbout->sSPBasic : nullptr;
    gResult = &gAboutResult;
    DoAbout();
    return;
  }
  gRecord = static_cast<FilterRecord*>(record);
  gResult = result;
  gBasicSuite = gRecord->sSPBasic;
  switch (selector) {
    case filterSelectorParameters: DoParameters(); break;
    case filterSelectorPrepare: DoPrepare(); break;
    case filterSelectorStart: DoStart(); break;
    case filterSelectorContinue: DoContinue(); break;
    case filterSelectorFinish: DoFinish(); break;
    default: break;
  }
  Unlock();
}
