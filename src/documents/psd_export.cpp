#include "documents/psd_export.h"

#include <algorithm>

#include "codecs/metadata.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "driver/run_record.h"
#include "image/image_pyramid.h"
#include "platform/file.h"
#include "util/file_io.h"

namespace vx {

namespace {

// The render driver reports progress through a plain function; it forwards to the export's
// callback while an export runs.
const PsdProgress* exportProgress = nullptr;

// The render takes about as long as the writing that follows it: the export's progress runs
// through the render to this share, then through the writing to 1.
constexpr double kRenderShare = 0.5;

void Report(double fraction) {
  if (exportProgress != nullptr && *exportProgress) (*exportProgress)(fraction);
}

void ForwardProgress(double fraction) { Report(fraction * kRenderShare); }

int32_t BytesPerChannel(DepthClass depth) {
  switch (depth) {
    case DepthClass::k16Bit: return 2;
    case DepthClass::k32Bit: return 4;
    case DepthClass::k8Bit: return 1;
  }
  return 1;
}

// The IPTC and EXIF blocks of one document; a block that cannot be built is left out.
struct ExportMetadata {
  MetadataRecord record;
  MetadataBlock iptc, exif;

  ExportMetadata(bool thirtyTwoBit, int32_t glueMode) {
    SetPsdKeywords(&record, thirtyTwoBit, glueMode);
    BuildIptcBlock(&record, false, &iptc);
    BuildExifBlock(&record, false, &exif);
  }
  ~ExportMetadata() {
    ReleaseBlock(&iptc);
    ReleaseBlock(&exif);
  }
  ExportMetadata(const ExportMetadata&) = delete;
  ExportMetadata& operator=(const ExportMetadata&) = delete;
};

// The host's ICC profile, when it supplies one: its handle stays locked while the document
// is written.
class HostProfile {
 public:
  HostProfile() {
    const HandleProcs* procs = gRecord->handleProcs;
    if (gRecord->iCCprofileData == nullptr || gRecord->iCCprofileSize <= 0 || procs == nullptr ||
        procs->lockProc == nullptr || procs->unlockProc == nullptr) {
      return;
    }
    bytes_ = static_cast<const uint8_t*>(procs->lockProc(gRecord->iCCprofileData, false));
    if (bytes_ != nullptr) locked_ = gRecord->iCCprofileData;
  }
  ~HostProfile() {
    if (locked_ != nullptr) gRecord->handleProcs->unlockProc(locked_);
  }
  HostProfile(const HostProfile&) = delete;
  HostProfile& operator=(const HostProfile&) = delete;

  void AddTo(PsdResources& resources) const {
    if (bytes_ == nullptr) return;
    resources.icc = bytes_;
    resources.iccSize = static_cast<uint32_t>(gRecord->iCCprofileSize);
  }

 private:
  const uint8_t* bytes_ = nullptr;
  Handle locked_ = nullptr;
};

// Everything after the render state was saved; the caller restores it.
PsdExportResult Export(const std::string& path) {
  const PsdDescriptor d = DescribeExport();
  if (!PsdFits(d)) return PsdExportResult::kTooLarge;

  os::FileReplacement file;
  if (!os::BeginReplace(path, &file)) {
    return PsdExportResult::kCannotCreate;
  }

  const ExportMetadata metadata(d.bytesPerChannel == 4, gSettings->glueMode);

  ImagePyramid& image = gState->workspace->offscreen;
  if (!image.Create(d.width, d.height, PsdPixelType(d.bytesPerChannel))) {
    os::AbandonReplace(&file);
    return PsdExportResult::kNoMemory;
  }

  PsdResources resources;
  resources.iptc = metadata.iptc.data;
  resources.iptcSize = metadata.iptc.size;
  resources.exif = metadata.exif.data;
  resources.exifSize = metadata.exif.size;
  const HostProfile profile;
  profile.AddTo(resources);

  BufferedWriter writer;
  StartBuffer(&writer, file.file);
  PsdOutput out(&writer);
  const double length = static_cast<double>(PsdLength(d, resources));
  out.OnRows([length](uint64_t written) {
    Report(kRenderShare + (1.0 - kRenderShare) * std::min(1.0, static_cast<double>(written) / length));
  });
  bool rendered = false;
  WritePsd(out, d, resources, image, [&image, &rendered] {
    RenderIntoImage(image);
    // A host error while loading its pixels, or a render out of memory, leaves parts of the
    // image unrendered (and their memory undefined); the code stays for the host to see.
    rendered = ResultCode() == noErr;
  });
  FlushBuffer(&writer);
  const bool written = writer.result == kFileOk && Cut(file.file) == kFileOk;
  image.Release();

  // A document that is not the whole rendering, or not written whole, does not take the place
  // of the old file.
  if (!rendered || !written) {
    os::AbandonReplace(&file);
    return rendered ? PsdExportResult::kWriteFailed : PsdExportResult::kRenderFailed;
  }
  return os::CommitReplace(&file) ? PsdExportResult::kWritten
                                         : PsdExportResult::kWriteFailed;
}

}  // namespace

PsdDescriptor DescribeExport() {
  const Rect filter = HostFilterRect();
  return DescribePsd(filter.Width(), filter.Height(), BytesPerChannel(HostDepthClass()));
}

PsdExportResult ExportPsd(const std::string& path, const PsdProgress& progress) {
  if (gRecord == nullptr || gSettings == nullptr || gState == nullptr ||
      gState->workspace == nullptr) {
    return PsdExportResult::kNoRun;
  }
  const SavedRun saved = SaveRun();
  gSettings->renderTarget = kTargetOffscreen;
  gSettings->previewScale = 1;
  exportProgress = &progress;
  const OffscreenProgressSink previousSink = SetOffscreenProgressSink(ForwardProgress);

  const PsdExportResult result = Export(path);

  SetOffscreenProgressSink(previousSink);
  exportProgress = nullptr;
  RestoreRun(saved);
  return result;
}

}  // namespace vx
