// The PSD export inside a run of the filter: the layer holds the final render at every depth,
// the host's profile and the glue mode reach the file, the render state comes back, and the
// failures leave no file and no changed state behind.

#include "documents/psd_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "codecs/metadata.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "driver/run_record.h"
#include "platform/os.h"
#include "tests/documents/export_run.h"
#include "tests/documents/psd_file.h"
#include "tests/util/temp_folder.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using testing::ModuleRun;
using testing::ParsePsd;
using testing::PsdFile;
using testing::SampleAt;
using testing::TestHost;
using testing::TestImage;

// Colours that vary across the image, and with alpha an opacity that runs from 0 to full.
TestImage Source(int32_t w, int32_t h, int32_t planes, int32_t depth) {
  const double full = depth == 8 ? 255 : depth == 16 ? 32768 : 1.0;
  TestImage image = TestImage::Filled(w, h, planes, depth, 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t p = 0; p < planes; ++p) {
        const double f = p == planes - 1 && planes % 2 == 0
                             ? static_cast<double>(x) / (w - 1)
                             : static_cast<double>((x + 3 * y + 40 * p) % 97) / 96;
        image.SetSample(x, y, p, full * f);
      }
    }
  }
  return image;
}

// The layer sample the export writes for a host sample of the depth.
uint32_t LayerSampleFor(double hostSample, int32_t depth) {
  if (depth == 8) return static_cast<uint32_t>(hostSample);
  if (depth == 16) return Psd16(static_cast<uint32_t>(hostSample));
  const float f = static_cast<float>(hostSample);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

class PsdExportTest : public testing::TempFolderTest {};

TEST_F(PsdExportTest, LayerHoldsTheFinalRenderAtEveryDepth) {
  struct Case {
    int32_t planes, depth;
    bool transparency;
    int32_t glue;  // starbright (63) leaves the layer partly transparent
    VRect rect;    // the filter rectangle
  };
  const int32_t w = 140, h = 70;
  const VRect whole{0, 0, h, w}, inside{10, 20, 60, 120};
  const Case cases[] = {{4, 8, true, 63, whole},  {4, 16, true, 63, whole}, {4, 32, true, 63, whole},
                        {3, 8, false, 1, whole},  {2, 16, true, 1, whole},  {4, 32, true, 1, whole},
                        {4, 8, true, 63, inside}, {3, 16, false, 1, inside}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.planes) + " planes, " + std::to_string(c.depth) + " bits, glue " +
                 std::to_string(c.glue) + ", left " + std::to_string(c.rect.left));
    const TestImage source = Source(w, h, c.planes, c.depth);
    const TestImage rendered = testing::FinalRender(source, c.transparency, c.glue, &c.rect);
    TestHost host;
    host.SetImage(source, c.transparency);
    host.SetFilterRect(c.rect.top, c.rect.left, c.rect.bottom, c.rect.right);
    {
      ModuleRun run(host);
      EXPECT_EQ(run.prepared, noErr);
      gSettings->glueMode = c.glue;
      ASSERT_EQ(ExportPsd(Path("e.psd")), PsdExportResult::kWritten);
      EXPECT_EQ(run.result, noErr);
    }
    const PsdFile f = ParsePsd(testing::ReadFileBytes(Path("e.psd")));
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.depth, c.depth);
    const int32_t rw = c.rect.right - c.rect.left, rh = c.rect.bottom - c.rect.top;
    ASSERT_EQ(f.width, static_cast<uint32_t>(rw));
    ASSERT_EQ(f.height, static_cast<uint32_t>(rh));
    const int32_t b = c.depth / 8;
    const bool grey = (c.transparency ? c.planes - 1 : c.planes) < 3;
    const double full = c.depth == 8 ? 255 : c.depth == 16 ? 32768 : 1.0;
    int differing = 0;
    for (int32_t y = 0; y < rh; ++y) {
      for (int32_t x = 0; x < rw; ++x) {
        const uint64_t i = static_cast<uint64_t>(y) * rw + x;
        const int32_t ix = x + c.rect.left, iy = y + c.rect.top;
        // Layer channels are alpha, red, green, blue; grey sources give red = green = blue.
        const double alpha = c.transparency ? rendered.Sample(ix, iy, c.planes - 1) : full;
        differing += SampleAt(f.layer.channels[0], i, b) != LayerSampleFor(alpha, c.depth);
        for (int32_t ch = 0; ch < 3; ++ch) {
          const double v = rendered.Sample(ix, iy, grey ? 0 : ch);
          differing += SampleAt(f.layer.channels[static_cast<size_t>(ch) + 1], i, b) !=
                       LayerSampleFor(v, c.depth);
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(PsdExportTest, HostProfileGlueModeAndDepthReachTheMetadata) {
  const uint8_t profile[6] = {'p', 'r', 'o', 'f', 0, 9};
  struct Case {
    bool profile;
    int32_t depth, glue;
    std::vector<std::string> keywords;
  };
  const Case cases[] = {{false, 8, 1, {}},
                        {true, 16, 1, {}},
                        {true, 32, 62, {"HDR", "high dynamic range", "screendim"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    TestHost host;
    host.SetImage(Source(20, 10, 3, c.depth));
    if (c.profile) {
      host.record.iCCprofileData = host.record.handleProcs->newProc(sizeof profile);
      std::memcpy(host.record.handleProcs->lockProc(host.record.iCCprofileData, false), profile,
                  sizeof profile);
      host.record.handleProcs->unlockProc(host.record.iCCprofileData);
      host.record.iCCprofileSize = sizeof profile;
    }
    {
      ModuleRun run(host);
      EXPECT_EQ(run.prepared, noErr);
      gSettings->glueMode = c.glue;
      ASSERT_EQ(ExportPsd(Path("m.psd")), PsdExportResult::kWritten);
      EXPECT_EQ(gSettings->glueMode, c.glue);
    }
    // The profile's handle was locked for the export only.
    EXPECT_EQ(host.lockedHandles, 0);
    if (c.profile) host.record.handleProcs->disposeProc(host.record.iCCprofileData);
    const PsdFile f = ParsePsd(testing::ReadFileBytes(Path("m.psd")));
    ASSERT_EQ(f.error, "");
    if (c.profile) {
      ASSERT_NE(f.Resource(1039), nullptr);
      EXPECT_EQ(f.Resource(1039)->data, testing::Bytes(profile, profile + sizeof profile));
    } else {
      EXPECT_EQ(f.Resource(1039), nullptr);
    }
    ASSERT_NE(f.Resource(1028), nullptr);
    const std::string iptc(f.Resource(1028)->data.begin(), f.Resource(1028)->data.end());
    EXPECT_NE(iptc.find("Vellastrix"), std::string::npos);
    for (const std::string& k : {std::string("HDR"), std::string("screendim")}) {
      const bool wanted = std::find(c.keywords.begin(), c.keywords.end(), k) != c.keywords.end();
      EXPECT_EQ(iptc.find(k) != std::string::npos, wanted) << k;
    }
    EXPECT_EQ(f.Resource(1058)->data.size(), 38u);
  }
}

TEST_F(PsdExportTest, OverwritingALongerFileLeavesExactlyTheNewDocument) {
  WriteAll(Path("old.psd"), testing::Bytes(3 << 20, 0xAB));
  TestHost host;
  host.SetImage(Source(100, 50, 3, 8));
  ModuleRun run(host);
  EXPECT_EQ(run.prepared, noErr);
  ASSERT_EQ(ExportPsd(Path("old.psd")), PsdExportResult::kWritten);
  const PsdFile f = ParsePsd(ReadAll(Path("old.psd")));
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.merged.size(), 4u * 5000);  // the merged data runs to the end of the file: no tail
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// What the export must leave as it found it, whatever happens.
struct RenderState {
  SavedRequest request;
  int32_t previewScale, viewOriginX, viewOriginY, renderTarget;
  Rect renderArea;
  int32_t density;

  static RenderState Now() {
    return {SaveRequest(),          gSettings->previewScale, gSettings->viewOriginX,
            gSettings->viewOriginY, gSettings->renderTarget, gRenderArea,
            gSettings->density};
  }
  bool operator==(const RenderState& o) const {
    auto same = [](const Rect& a, const Rect& b) {
      return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
    };
    return same(request.in, o.request.in) && same(request.out, o.request.out) &&
           same(request.mask, o.request.mask) && previewScale == o.previewScale &&
           viewOriginX == o.viewOriginX && viewOriginY == o.viewOriginY &&
           renderTarget == o.renderTarget && same(renderArea, o.renderArea) && density == o.density;
  }
};

void SetDialogState() {
  gSettings->renderTarget = kTargetPreview;
  ComputePreviewGeometry(2);
  gSettings->viewOriginX = 6;
  gSettings->viewOriginY = 4;
  gSettings->density = 77;
  SetHostInRect({1, 2, 3, 4});
  SetHostOutRect({5, 6, 7, 8});
  SetHostMaskRect({9, 10, 11, 12});
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VX_SANITIZER 1
#endif
#endif

#ifdef _WIN32
// No resource limits on this system: the cases that need them are left out.
constexpr int RLIMIT_AS = -2, RLIMIT_FSIZE = -3;
#else
// Limits one resource of this process for the life of the object: the address space to what
// it uses now plus `headroom` bytes, or the size of the files it writes to `headroom` bytes.
class ResourceLimit {
 public:
  ResourceLimit(int resource, size_t headroom) : resource_(resource) {
    getrlimit(resource, &saved_);
    size_t used = 0;
    if (resource == RLIMIT_AS) {
      long pages = 0;
      FILE* statm = std::fopen("/proc/self/statm", "r");
      if (statm != nullptr) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
      }
      if (pages <= 0) return;
      used = static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    }
    previousSignal_ = signal(SIGXFSZ, SIG_IGN);  // a write past the size limit fails instead
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(used + headroom);
    ok_ = setrlimit(resource, &limit) == 0;
  }
  ~ResourceLimit() {
    setrlimit(resource_, &saved_);
    signal(SIGXFSZ, previousSignal_);
  }
  bool ok() const { return ok_; }

 private:
  int resource_;
  rlimit saved_{};
  sighandler_t previousSignal_ = SIG_DFL;
  bool ok_ = false;
};
#endif

TEST_F(PsdExportTest, FailuresEndTheExportWithTheStateRestoredAndNoFileChanged) {
  WriteAll(Path("kept.psd"), testing::Bytes(100, 7));
  WriteAll(Path("locked.psd"), testing::Bytes(100, 7));
  chmod(Path("locked.psd").c_str(), 0444);

  struct Case {
    std::string name;
    std::string path;
    int32_t width, height;  // of the filter rectangle
    PsdExportResult result;
    int limit;  // a resource limited during the export, or -1
  };
  constexpr int kTileMemory = 1000;  // no memory for the render's tile buffers
  const Case cases[] = {
      {"missing folder", Path("no/such/folder/a.psd"), 60, 40, PsdExportResult::kCannotCreate, -1},
      {"a folder", folder_, 60, 40, PsdExportResult::kCannotCreate, -1},
      {"read-only file", Path("locked.psd"), 60, 40, PsdExportResult::kCannotCreate, -1},
      {"beyond the format", Path("kept.psd"), 30001, 40, PsdExportResult::kTooLarge, -1},
      {"no memory for the image", Path("kept.psd"), 20000, 20000, PsdExportResult::kNoMemory,
       RLIMIT_AS},
      {"no memory for the render", Path("kept.psd"), 60, 40, PsdExportResult::kRenderFailed,
       kTileMemory},
      {"disk full", Path("kept.psd"), 60, 40, PsdExportResult::kWriteFailed, RLIMIT_FSIZE},
      {"written", Path("new.psd"), 60, 40, PsdExportResult::kWritten, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost host;
    host.SetImage(Source(60, 40, 3, 8));
    host.SetFilterRect(0, 0, c.height, c.width);
    ModuleRun run(host);
    EXPECT_EQ(run.prepared, noErr);
    SetDialogState();
    const RenderState before = RenderState::Now();
    PsdExportResult result;
#ifdef _WIN32
    if (c.limit == RLIMIT_AS || c.limit == RLIMIT_FSIZE) continue;
#else
    if (c.limit == RLIMIT_AS) {
#if defined(VX_SANITIZER)
      continue;  // the sanitizers reserve their shadow memory inside the address space
#endif
      const ResourceLimit limit(RLIMIT_AS, size_t{256} << 20);  // the image needs 2.1 GB
      ASSERT_TRUE(limit.ok());
      result = ExportPsd(c.path);
    } else if (c.limit == RLIMIT_FSIZE) {
      const ResourceLimit limit(RLIMIT_FSIZE, 4000);  // the document needs 10 kB
      ASSERT_TRUE(limit.ok());
      result = ExportPsd(c.path);
    } else
#endif
    if (c.limit == kTileMemory) {
      host.failBufferAllocation = true;
      os::FailAllocationsAfter(0);
      result = ExportPsd(c.path);
      os::FailAllocationsAfter(-1);
      EXPECT_EQ(run.result, memFullErr);  // for the host to report
      run.result = noErr;
    } else {
      result = ExportPsd(c.path);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(RenderState::Now() == before);
    EXPECT_EQ(run.result, noErr);
    EXPECT_FALSE(gState->workspace->offscreen.HasTiles());
  }
  EXPECT_EQ(ReadAll(Path("kept.psd")), testing::Bytes(100, 7));
  EXPECT_EQ(ReadAll(Path("locked.psd")), testing::Bytes(100, 7));
  EXPECT_FALSE(fs::exists(Path("no")));
  EXPECT_EQ(ParsePsd(ReadAll(Path("new.psd"))).error, "");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()),
            3);  // no leftovers
}

std::vector<double>* reported = nullptr;

TEST_F(PsdExportTest, ProgressGoesToTheCallbackAndTheDriversSinkIsPutBack) {
  auto sink = [](double f) {
    if (reported != nullptr) reported->push_back(-f);
  };
  std::vector<double> callback, viaSink;
  reported = &viaSink;
  SetOffscreenProgressSink(sink);
  TestHost host;
  host.SetImage(Source(300, 300, 3, 8));
  {
    ModuleRun run(host);
    EXPECT_EQ(run.prepared, noErr);
    ASSERT_EQ(ExportPsd(Path("p.psd"), [&](double f) { callback.push_back(f); }),
              PsdExportResult::kWritten);
  }
  ASSERT_FALSE(callback.empty());
  for (size_t i = 0; i < callback.size(); ++i) {
    EXPECT_GE(callback[i], 0.0);
    EXPECT_LE(callback[i], 1.0);
    if (i > 0) {
      EXPECT_GE(callback[i], callback[i - 1]);
    }
  }
  // The writing after the render moves it on, row by row, to the end.
  EXPECT_GT(std::count_if(callback.begin(), callback.end(), [](double f) { return f > 0.5 && f < 1.0; }), 100);
  EXPECT_DOUBLE_EQ(callback.back(), 1.0);
  EXPECT_TRUE(viaSink.empty());
  EXPECT_EQ(SetOffscreenProgressSink(nullptr), +sink);
  reported = nullptr;
}

TEST(PsdExportWithoutARun, DoesNothing) {
  EXPECT_EQ(ExportPsd("/nonexistent/x.psd"), PsdExportResult::kNoRun);
}

}  // namespace
}  // namespace vx
