#pragma once

// Export of the filter's result as a layered PSD document.
//
// ExportPsd renders the current settings at full size over the host's filter rectangle (the
// rendering glued onto the host's pixels, with the source's transparency) and writes it as a
// document of the host image's depth (8, 16 or 32 bits per channel, always RGB): one layer
// "layer 1" holding the result, a composite of it over a checkerboard, the IPTC and EXIF
// blocks, and the host's ICC profile when the host supplies one.
//
// How to call it: from the host's thread while a selector of the run is being handled (the
// dialog's Export PSD command during Start, or a host-driven export), so that the run's
// process-wide pointers (host record, Settings, PluginState with its workspace) are set. The
// caller asks for the path (the dialog's save box, suggested name kPsdSuggestedName) and
// shows the progress; nothing is shown by the export itself.
//
//   const PsdExportResult r = ExportPsd(path, [&](double f) { box.SetPercent(int(f * 100)); });
//
// The progress callback receives the fraction of the export done (0 to 1, never going back) on
// the calling thread: the render's share (up to one half, at most about once a second), then
// the writing's, once a row of pixels. The render state (host rectangles, preview scale, view
// origin, render target, parameters) is the same after the call as before it, whatever the
// outcome. The workspace's offscreen image is used as the export image and released at the
// end.
//
// The file is written beside the target and put in its place only once it is complete, so an
// existing file at `path` is either replaced whole (exactly as long as the new document) or
// left as it was. A read-only file is not replaced.

#include <functional>
#include <string>

#include "documents/psd_writer.h"

namespace vx {

inline constexpr char kPsdSuggestedName[] = "Vellastrix result.psd";

enum class PsdExportResult {
  kWritten,       // the document is at the path
  kNoRun,         // no run is active (no workspace): nothing done
  kCannotCreate,  // the file cannot be created or is read-only: nothing written
  kNoMemory,      // the export image cannot be made: nothing written
  kTooLarge,      // the image is beyond what the format can hold: nothing written
  kRenderFailed,  // the host failed to deliver its pixels or the render ran out of memory
                  // (the run's result code says which): an existing file is left as it was
  kWriteFailed,   // writing failed: an existing file is left as it was
};

using PsdProgress = std::function<void(double fraction)>;

// The document the current run would export: the filter rectangle's size, at the bytes per
// channel of the host's depth.
PsdDescriptor DescribeExport();

PsdExportResult ExportPsd(const std::string& path, const PsdProgress& progress = {});

}  // namespace vx
