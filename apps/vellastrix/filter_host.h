#pragma once

// FilterHost runs a filter module over an Image the way an image editor does: it implements
// the handle and buffer suites, keeps the module's two host handles (the parameters handle
// and the data slot) from one run to the next, fills the FilterRecord from the image, calls
// the selectors in order and serves every advanceState by delivering the requested
// rectangles and planes at the requested sampling rates, then copies the module's output back
// into the image.
//
// The interface's callbacks carry no context, so one FilterHost at a time can be running; it
// is reached through a process-wide pointer for the length of a call into the module.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "descriptor_store.h"
#include "image.h"
#include "pixel_store.h"
#include "platform/filter_interface.h"

namespace vx::app {

struct FilterModule {
  PluginMainProc main = nullptr;
  PluginResourcesProc resources = nullptr;
};

constexpr FourCC kDefaultHostSignature = FourCCOf("VXHP");

struct RunOptions {
  bool openDialog = false;  // run the Parameters selector first, as when the user opens the dialog
  // Where the module's dialogs show (platformData): a desktop window or a headless script;
  // null for none.
  HostWindow* window = nullptr;
  // On Windows: the handle of the host's own window (an HWND), handed in platformData in place
  // of window, as an editor hands its window; 0 for none.
  intptr_t windowHandle = 0;
  bool hostColourPicker = false;  // offer the host's colour picker (colorServices)
  // The filter rectangle (top, left, bottom, right); by default the mask's bounding box, or
  // the whole image without a mask.
  std::optional<VRect> filterRect;
  const Image* mask = nullptr;     // 8-bit, one channel, the image's size: the selection
  bool protectTransparency = false;  // keep the alpha plane away from the filter
  bool offer32BitCoordinates = true;
  FourCC hostSignature = kDefaultHostSignature;
  // A descriptor to play, and the host's play request for it (plugInDialog...). Without a
  // descriptor the host asks for the dialog exactly when it opens the dialog.
  std::optional<Descriptor> play;
  int16_t playInfo = plugInDialogDontDisplay;
  std::function<void(int32_t done, int32_t total)> progress;
  std::function<bool()> abort;
  // Whether the host delivers reduced samples (the preview's zoom needs them).
  bool samplingSupport = true;
};

struct RunReport {
  OSErr result = noErr;
  std::string refusal;          // set when the host refused to run the module at all
  std::optional<Descriptor> recorded;  // the descriptor the module wrote in Finish
  int16_t recordInfo = -1;      // the module's recordInfo after Finish
  int32_t advanceCalls = 0;
  int32_t continueCalls = 0;
  int32_t displayPixelsCalls = 0;
  // Why the pixel store could not go on (its file could not be written); the run then ends
  // with kStoreFailed.
  std::string storeError;
};

// The result of a run whose pixel store failed.
constexpr OSErr kStoreFailed = -36;

// Largest buffer the host hands out for one request.
constexpr size_t kMaxDeliveryBytes = size_t{1} << 31;

// What a filter's result code means, in a few words: "cancelled", "out of memory" ...
std::string ResultMeaning(OSErr code);

class FilterHost {
 public:
  explicit FilterHost(FilterModule module);
  ~FilterHost();
  FilterHost(const FilterHost&) = delete;
  FilterHost& operator=(const FilterHost&) = delete;

  // The module's property list and terminology (null when it publishes none).
  const PropertyList* Properties() const { return properties_; }
  const Terminology* ScriptingTerms() const { return terminology_; }
  // Every glue mode by its menu name (null when the module publishes no catalogue).
  const TerminologyEnumeration* GlueCatalogue() const { return glueCatalogue_; }

  // Why the module cannot work on this image under these options, or "".
  std::string CheckImage(const Image& image, const RunOptions& options) const;

  // The document's ICC profile, handed to the module in every later run (its PSD export
  // writes it); an empty profile means the document has none. At most 2 GB.
  // The document's ICC profile, handed to the module in a host handle; empty: none.
  void SetIccProfile(const std::vector<uint8_t>& profile);

  // The About selector; its box shows in `window` (none: no box).
  OSErr About(HostWindow* window = nullptr);

  // One run: Parameters (when a dialog is wanted), Prepare, Start, Continue while the module
  // asks for pixels, Finish. The image is changed only inside the filter rectangle, and not
  // where the mask is 0.
  RunReport Run(Image& image, const RunOptions& options);
  // The same over any store of pixels; its header is the image the module sees.
  RunReport Run(PixelStore& store, const RunOptions& options);

  // The callbacks' entry points; public for the C callbacks only.
  OSErr AdvanceState();
  bool TestAbort();
  void Progress(int32_t done, int32_t total);
  OSErr DisplayPixels(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                      void* platformContext);
  OSErr ChooseColour(ColorServicesInfo* info);

 private:
  struct Delivery {
    VRect rect{};
    int32_t loPlane = 0;
    int32_t hiPlane = -1;
    bool active = false;
  };

  void FillRecord(const Image& image, const RunOptions& options, const VRect& filterRect);
  OSErr Call(int16_t selector);
  OSErr Deliver();
  OSErr CommitOutput();
  // kStoreFailed, with the reason kept, when `why` says the store failed; else noErr.
  OSErr StoreFailed(const std::string& why);
  bool RequestsPending() const;
  VRect RequestedRect(const Rect16& small, const VRect& big) const;

  FilterModule module_;
  const PropertyList* properties_ = nullptr;
  const Terminology* terminology_ = nullptr;
  const TerminologyEnumeration* glueCatalogue_ = nullptr;

  // Kept between runs, as a host keeps them.
  Handle parameters_ = nullptr;
  intptr_t data_ = 0;
  Handle iccProfile_ = nullptr;

  // The current run.
  FilterRecord record_{};
  BigDocumentStruct bigDocument_{};
  PlatformData platform_{};
  HandleProcs handleProcs_{};
  BufferProcs bufferProcs_{};
  DescriptorSuites descriptors_;
  PixelStore* store_ = nullptr;
  const RunOptions* options_ = nullptr;
  VRect filterRect_{};
  std::vector<uint8_t> inBuffer_, outBuffer_, maskBuffer_;
  Delivery out_;
  RunReport report_;
};

// The bounding box of the mask's non-zero pixels; an empty rectangle when there are none.
VRect MaskBounds(const Image& mask);

bool IsEmpty(const VRect& r);

}  // namespace vx::app
